#pragma once
// CIE L*a*b* colours to sRGB, for pictures stored as Lab (TIFF's CIELab).
// The Lab values are taken against the picture's reference white, which the
// Bradford transform adapts to sRGB's D65 white, so that a neutral colour
// (a* = b* = 0) comes out grey whatever the white; the sRGB transfer curve
// then gives 8-bit values, rounded to the nearest.

#include <cstdint>

namespace picarta {

class LabToSrgb {
public:
    // The reference white by its chromaticity x, y; one that makes no sense
    // (y not above 0, x + y above 1) counts as D50.
    LabToSrgb(double whiteX, double whiteY);

    // L* from 0 to 100, a* and b* from about -128 to 127; red, green and
    // blue into `rgb`, each clipped to 0 .. 255.
    void convert(double lightness, double a, double b, uint8_t rgb[3]) const;

private:
    double white_[3];     // the reference white's X, Y (1) and Z
    double toRgb_[3][3];  // XYZ against that white to linear sRGB
};

// D50, TIFF's reference white for Lab when the file names none.
inline constexpr double D50_WHITE_X = 0.3457, D50_WHITE_Y = 0.3585;

}  // namespace picarta
