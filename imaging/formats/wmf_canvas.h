#pragma once
// The pixel surface the metafile renderer draws on: a white 24-bit picture,
// a clipping rectangle, a budget of work, and the two ways of covering
// pixels, polygon fills (solid or hatched) and anti-aliased coverage spans.

#include <cstdint>
#include <vector>

#include "raster.h"

namespace picarta {

struct Colour {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Colour&) const = default;
};

// Device coordinates, in pixels from the picture's top-left corner.
struct Point {
    double x, y;
};

// The GDI hatch styles (HS_*), in 8 x 8 pixel cells anchored at the
// picture's top-left corner.
enum class Hatch : int8_t {
    NONE = -1,
    HORIZONTAL = 0,
    VERTICAL = 1,
    FDIAGONAL = 2,  // "\"
    BDIAGONAL = 3,  // "/"
    CROSS = 4,
    DIAGCROSS = 5,
};

// True where a line of `hatch` crosses pixel (x, y); x and y >= 0.
bool hatchCovers(Hatch hatch, int x, int y);

// What a fill puts in each pixel: one colour, or a hatch whose lines take
// the colour and whose gaps take `gapColour` or are left as they were.
struct Paint {
    Paint(Colour solid) : colour(solid) {}  // NOLINT: a colour is a solid paint
    Paint(Colour lines, Hatch pattern, bool fillGaps, Colour gaps)
        : colour(lines), hatch(pattern), fillsGaps(fillGaps), gapColour(gaps) {}
    Colour colour;
    Hatch hatch = Hatch::NONE;
    bool fillsGaps = false;
    Colour gapColour{};
};

// Drawing stops once the budget of pixel and edge steps is spent: enough to
// paint the whole picture many times over, never minutes.
class Canvas {
public:
    explicit Canvas(RasterImage& image);
    int width() const { return int(image_.width); }
    int height() const { return int(image_.height); }

    bool spend(int64_t work) {
        budget_ -= work;
        return budget_ >= 0;
    }
    bool exhausted() const { return budget_ < 0; }

    // Drawing keeps to the columns x0 .. x1 - 1 and rows y0 .. y1 - 1 (cut
    // to the picture) until the clip is reset to the whole picture.
    void clipTo(int x0, int y0, int x1, int y1);
    void resetClip();
    int clipLeft() const { return clipX0_; }
    int clipTop() const { return clipY0_; }
    int clipRight() const { return clipX1_; }
    int clipBottom() const { return clipY1_; }

    void put(int x, int y, Colour c);
    // Pixels x0 .. x1 - 1 of row y.
    void span(int y, int x0, int x1, const Paint& paint);
    // Pixels x0 .. x1 - 1 of row y covered to `coverage` / 255 by `colour`.
    void blend(int y, int x0, int x1, uint8_t coverage, Colour colour);

private:
    RasterImage& image_;
    int64_t budget_;
    int clipX0_ = 0, clipY0_ = 0, clipX1_ = 0, clipY1_ = 0;
};

// Device coordinates far outside the picture are held at a distance where
// integer conversion is safe and the drawing is unchanged.
double clampCoordinate(double v);

// Fills the polygons (the edges of every ring together, even-odd or
// winding) at pixel centres.
void fillPolygons(Canvas& canvas, const std::vector<std::vector<Point>>& rings, bool winding,
                  const Paint& paint);

// A one-pixel line from a to b, both ends drawn.
void thinLine(Canvas& canvas, Point a, Point b, Colour colour);

}  // namespace picarta
