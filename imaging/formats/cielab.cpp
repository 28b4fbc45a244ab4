#include "cielab.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace picarta {

namespace {

using Matrix = std::array<std::array<double, 3>, 3>;

// The Bradford cone responses of XYZ, and back.
constexpr Matrix BRADFORD = {{{0.8951, 0.2664, -0.1614},
                              {-0.7502, 1.7135, 0.0367},
                              {0.0389, -0.0685, 1.0296}}};
constexpr Matrix BRADFORD_INVERSE = {{{0.9869929, -0.1470543, 0.1599627},
                                      {0.4323053, 0.5183603, 0.0492912},
                                      {-0.0085287, 0.0400428, 0.9684867}}};
// XYZ against D65 to linear sRGB (IEC 61966-2-1).
constexpr Matrix XYZ_TO_SRGB = {{{3.2404542, -1.5371385, -0.4985314},
                                 {-0.9692660, 1.8760108, 0.0415560},
                                 {0.0556434, -0.2040259, 1.0572252}}};
constexpr std::array<double, 3> D65 = {0.95047, 1.0, 1.08883};

Matrix multiply(const Matrix& a, const Matrix& b) {
    Matrix product{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) product[i][j] += a[i][k] * b[k][j];
    return product;
}

// The linear value at which each 8-bit sRGB value v gives way to v + 1:
// the transfer curve's inverse at v + 0.5, so that counting the thresholds
// below a linear value rounds its encoding to the nearest level.
const std::array<double, 255>& levelThresholds() {
    static const std::array<double, 255> thresholds = [] {
        std::array<double, 255> t{};
        for (int v = 0; v < 255; ++v) {
            const double encoded = (v + 0.5) / 255.0;
            t[size_t(v)] =
                encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
        }
        return t;
    }();
    return thresholds;
}

// The inverse of the Lab companding function.
double fromLab(double t) {
    constexpr double delta = 6.0 / 29.0;
    return t > delta ? t * t * t : 3 * delta * delta * (t - 4.0 / 29.0);
}

}  // namespace

LabToSrgb::LabToSrgb(double whiteX, double whiteY) {
    if (!(whiteY > 0) || !(whiteX >= 0) || whiteX + whiteY > 1) {
        whiteX = D50_WHITE_X;
        whiteY = D50_WHITE_Y;
    }
    white_[0] = whiteX / whiteY;
    white_[1] = 1.0;
    white_[2] = (1 - whiteX - whiteY) / whiteY;
    Matrix scale{};
    for (int i = 0; i < 3; ++i) {
        double source = 0, target = 0;
        for (int k = 0; k < 3; ++k) {
            source += BRADFORD[i][k] * white_[k];
            target += BRADFORD[i][k] * D65[size_t(k)];
        }
        scale[i][i] = target / source;
    }
    const Matrix toRgb =
        multiply(XYZ_TO_SRGB, multiply(BRADFORD_INVERSE, multiply(scale, BRADFORD)));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) toRgb_[i][j] = toRgb[i][j];
}

void LabToSrgb::convert(double lightness, double a, double b, uint8_t rgb[3]) const {
    const double fy = (lightness + 16) / 116;
    const double xyz[3] = {white_[0] * fromLab(fy + a / 500), fromLab(fy),
                           white_[2] * fromLab(fy - b / 200)};
    const std::array<double, 255>& thresholds = levelThresholds();
    for (int i = 0; i < 3; ++i) {
        const double linear = toRgb_[i][0] * xyz[0] + toRgb_[i][1] * xyz[1] + toRgb_[i][2] * xyz[2];
        rgb[i] = uint8_t(std::upper_bound(thresholds.begin(), thresholds.end(), linear) -
                         thresholds.begin());
    }
}

}  // namespace picarta
