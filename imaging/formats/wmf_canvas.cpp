/*
 * Draws fills, hatches, thin lines and blended spans into a 24-bit picture. fillPolygons reduces
 * its rings to horizontal runs for Canvas::span, while thinLine steps from pixel to pixel through
 * Canvas::put. The clip rectangle stays within the picture, and the drawing methods check it
 * before they touch a row. One budget is shared by all the work charged through spend, and a call
 * that overdraws it gives up. Canvas keeps a reference to the image, which must outlive it.
 */
#include "wmf_canvas.h"

#include <algorithm>
#include <cmath>

namespace picarta {

namespace {

constexpr int64_t BASE_WORK_BUDGET = int64_t(1) << 26;
// A 640 x 480 picture adds 2,457,600 steps to the base of 67,108,864.
constexpr int64_t WORK_PER_PIXEL = 8;

}  // namespace

bool hatchCovers(Hatch hatch, int x, int y) {
    const bool horizontal = (y & 7) == 0, vertical = (x & 7) == 0;
    // Pixels (3, 3) and (11, 3) are on falling lines, (0, 7) and (7, 0) on a rising one. The mask
    // also works where x - y is negative: -8 & 7 is 0.
    const bool falling = ((x - y) & 7) == 0, rising = ((x + y) & 7) == 7;
    switch (hatch) {
    case Hatch::HORIZONTAL: return horizontal;
    case Hatch::VERTICAL: return vertical;
    case Hatch::FDIAGONAL: return falling;
    case Hatch::BDIAGONAL: return rising;
    case Hatch::CROSS: return horizontal || vertical;
    case Hatch::DIAGCROSS: return falling || rising;
    case Hatch::NONE: break;
    }
    return true;
}

Canvas::Canvas(RasterImage& image)
    : image_(image),
      budget_(BASE_WORK_BUDGET + WORK_PER_PIXEL * int64_t(image.width) * int64_t(image.height)) {
    // The clip fields start at zero, an empty clip that would let nothing be drawn.
    resetClip();
}

void Canvas::clipTo(int x0, int y0, int x1, int y1) {
    // The lower bound is set first because it limits the upper one. Reversed or outside bounds
    // thus give an empty clip: on a picture 100 wide, columns 120 to 150 become 100 to 100.
    clipX0_ = std::clamp(x0, 0, width());
    clipX1_ = std::clamp(x1, clipX0_, width());
    clipY0_ = std::clamp(y0, 0, height());
    clipY1_ = std::clamp(y1, clipY0_, height());
}

void Canvas::resetClip() { clipTo(0, 0, width(), height()); }

// Charges nothing to the budget; thinLine pays for its steps before it calls this.
void Canvas::put(int x, int y, Colour c) {
    if (x < clipX0_ || y < clipY0_ || x >= clipX1_ || y >= clipY1_) return;
    uint8_t* p = image_.row(uint32_t(y)) + size_t(x) * 3;
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
}

void Canvas::span(int y, int x0, int x1, const Paint& paint) {
    if (y < clipY0_ || y >= clipY1_) return;
    // Trimmed before spending, so that only columns inside the clip are charged and the pointer
    // starts within the row.
    x0 = std::max(x0, clipX0_);
    x1 = std::min(x1, clipX1_);
    if (x0 >= x1 || !spend(x1 - x0)) return;
    uint8_t* p = image_.row(uint32_t(y)) + size_t(x0) * 3;
    for (int x = x0; x < x1; ++x, p += 3) {
        const Colour* c = &paint.colour;
        if (paint.hatch != Hatch::NONE && !hatchCovers(paint.hatch, x, y)) {
            if (!paint.fillsGaps) continue;
            c = &paint.gapColour;
        }
        p[0] = c->r;
        p[1] = c->g;
        p[2] = c->b;
    }
}

void Canvas::blend(int y, int x0, int x1, uint8_t coverage, Colour colour) {
    if (y < clipY0_ || y >= clipY1_ || coverage == 0) return;
    x0 = std::max(x0, clipX0_);
    x1 = std::min(x1, clipX1_);
    if (x0 >= x1 || !spend(x1 - x0)) return;
    // The two weights add up to 255, and the 127 rounds to nearest. Black at coverage 64 over
    // white gives (255 * 191 + 127) / 255 = 191.
    const unsigned a = coverage, keep = 255 - coverage;
    uint8_t* p = image_.row(uint32_t(y)) + size_t(x0) * 3;
    for (int x = x0; x < x1; ++x, p += 3) {
        p[0] = uint8_t((colour.r * a + p[0] * keep + 127) / 255);
        p[1] = uint8_t((colour.g * a + p[1] * keep + 127) / 255);
        p[2] = uint8_t((colour.b * a + p[2] * keep + 127) / 255);
    }
}

double clampCoordinate(double v) { return std::clamp(v, -1.0e7, 1.0e7); }

// Works row by row: finds where the edges cross the line through the pixel centres, sorts the
// crossings by x and paints between neighbours that enclose the inside.
void fillPolygons(Canvas& canvas, const std::vector<std::vector<Point>>& rings, bool winding,
                  const Paint& paint) {
    struct Edge {
        Point a, b;
    };
    std::vector<Edge> edges;
    double top = 1e7, bottom = -1e7;
    for (const auto& ring : rings) {
        for (size_t i = 0; i < ring.size(); ++i) {
            const Point& a = ring[i];
            const Point& b = ring[(i + 1) % ring.size()];
            top = std::min(top, clampCoordinate(a.y));
            bottom = std::max(bottom, clampCoordinate(a.y));
            // Level edges are left out: they bound no run on a row, and the slope below would
            // divide by zero.
            if (a.y != b.y) edges.push_back({a, b});
        }
    }
    if (edges.empty()) return;
    const int y0 = std::max(canvas.clipTop(), int(std::floor(top)));
    const int y1 = std::min(canvas.clipBottom() - 1, int(std::ceil(bottom)));
    struct Crossing {
        double x;
        int direction;
    };
    std::vector<Crossing> crossings;
    for (int y = y0; y <= y1; ++y) {
        // Each row costs one step per edge even if it paints nothing, which bounds shapes with
        // very many edges.
        if (!canvas.spend(int64_t(edges.size()))) return;
        const double centre = y + 0.5;
        crossings.clear();
        for (const Edge& e : edges) {
            const double lo = std::min(e.a.y, e.b.y), hi = std::max(e.a.y, e.b.y);
            // The lower end counts and the upper does not, so a corner at exactly 2.5 between
            // edges 0 to 2.5 and 2.5 to 5 is crossed once, not twice.
            if (centre < lo || centre >= hi) continue;
            const double x = e.a.x + (centre - e.a.y) * (e.b.x - e.a.x) / (e.b.y - e.a.y);
            crossings.push_back({x, e.b.y > e.a.y ? 1 : -1});
        }
        std::sort(crossings.begin(), crossings.end(),
                  [](const Crossing& l, const Crossing& r) { return l.x < r.x; });
        int inside = 0;
        for (size_t i = 0; i + 1 < crossings.size(); ++i) {
            // Winding adds up directions, even-odd flips between 0 and 1. Where two rings of the
            // same direction nest, the inner area sums to 2 and is filled; even-odd leaves a hole.
            inside = winding ? inside + crossings[i].direction : inside ^ 1;
            if (inside == 0) continue;
            // Pixel x is covered when its centre x + 0.5 lies in [left, right).
            const int left = int(std::ceil(clampCoordinate(crossings[i].x) - 0.5));
            // Crossings at 2.5 and 5.5 give 2 and 5, so pixels 2, 3 and 4 are painted. A shape
            // that begins at 5.5 starts with pixel 5, without gap or overlap.
            const int right = int(std::ceil(clampCoordinate(crossings[i + 1].x) - 0.5));
            canvas.span(y, left, right, paint);
        }
    }
}

// Clipped to the picture first so that the number of steps is bounded.
void thinLine(Canvas& canvas, Point a, Point b, Colour colour) {
    // t0 and t1 bound the part of the line kept, as fractions from a to b. The limits lie one
    // pixel outside the picture; put cuts off the rest and applies the clip rectangle.
    double t0 = 0, t1 = 1;
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x + 1, canvas.width() + 1 - a.x, a.y + 1, canvas.height() + 1 - a.y};
    for (int i = 0; i < 4; ++i) {
        // The line runs parallel to this side, so it is either wholly beyond it or not limited by
        // it.
        if (p[i] == 0) {
            if (q[i] < 0) return;
            continue;
        }
        const double t = q[i] / p[i];
        // A negative p means the line enters across this side, a positive one that it leaves. On a
        // width of 100, x from -51 to 149 gives t0 = 0.25 and t1 = 0.76, which keeps -1 to 101.
        if (p[i] < 0) t0 = std::max(t0, t);
        else t1 = std::min(t1, t);
        if (t0 > t1) return;
    }
    const Point s{a.x + t0 * dx, a.y + t0 * dy}, e{a.x + t1 * dx, a.y + t1 * dy};
    // Counted along the longer axis, so no step moves more than one pixel either way and the line
    // has no gaps.
    const int steps = int(std::ceil(std::max(std::fabs(e.x - s.x), std::fabs(e.y - s.y))));
    if (!canvas.spend(steps + 1)) return;
    // Multiplied before divided, so that whole-pixel steps land on whole
    // pixels (i / steps * steps can fall just short and skip one).
    for (int i = 0; i <= steps; ++i) {
        // With zero steps both ends coincide: one pixel is drawn and the division is avoided.
        const double x = steps == 0 ? s.x : s.x + (e.x - s.x) * i / steps;
        const double y = steps == 0 ? s.y : s.y + (e.y - s.y) * i / steps;
        canvas.put(int(std::floor(x)), int(std::floor(y)), colour);
    }
}

}  // namespace picarta
