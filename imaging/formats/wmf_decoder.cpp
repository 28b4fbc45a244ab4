// Windows metafiles, played by a small renderer of our own onto a white 24-bit
// picture. libwmf would need its GD or X11 back ends and reports through
// stderr; the records pictures use are few enough to draw here, quietly and
// with bounded work.
//
// Rules of this decoder:
// - Size: a placeable file (key 0x9AC6CDD7) is rendered at its bounding box
//   in inches at 96 dpi: |right - left| * 96 / unitsPerInch, rounded, likewise
//   the height. A plain metafile takes the extent of its first SetWindowExt
//   record, one pixel per logical unit, scaled down (aspect kept) so that its
//   longer side is at most 1024 pixels; without one it is 640 x 480 with one
//   pixel per logical unit.
// - The window (SetWindowOrg / SetWindowExt, which may change between records)
//   is mapped onto the whole picture; a placeable file's window starts as its
//   bounding box. The map mode, viewport and clipping records are ignored.
// - Drawn: pens (solid; other line styles drawn solid; a null pen draws
//   nothing), solid and hatched brushes (the six hatch styles, their gaps
//   filled with the background colour when the background mode is opaque),
//   rectangles, rounded rectangles, ellipses, arcs, pies, chords (counter-
//   clockwise on the picture from the start radial to the end radial),
//   polygons (even-odd or winding), poly-polygons, polylines, MoveTo / LineTo,
//   SetPixel, PatBlt, DIB blits (StretchDIB, DIBStretchBlt, DIBBitBlt,
//   SetDIBitsToDevice) of 1, 4, 8, 16, 24 and 32-bit uncompressed DIBs with
//   an RGB colour table, copied whatever the raster operation, and text
//   (TextOut, ExtTextOut; see wmf_text.h). SaveDC / RestoreDC keep the
//   drawing state.
// - Records it cannot draw (regions, pattern brushes, palette-indexed DIBs,
//   ...) are skipped; objects they create still take their slot in the
//   object table so later indexes stay right.
// - Not valid: a bad header, a record shorter than its own header, a record
//   running past the end of the data, or no EOF record.
// - Work is bounded: drawing stops (the picture so far is kept) once
//   2^26 + 8 x (picture pixels) pixel or edge steps have been spent.
#include "wmf_decoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <optional>
#include <queue>
#include <variant>
#include <vector>

#include "decoders.h"
#include "dib_reader.h"
#include "picture_limits.h"
#include "wmf_canvas.h"
#include "wmf_text.h"

namespace picarta {

namespace {

constexpr uint32_t PLACEABLE_KEY = 0x9AC6CDD7;
constexpr size_t PLACEABLE_HEADER_BYTES = 22;
constexpr size_t META_HEADER_BYTES = 18;
constexpr double PLACEABLE_DPI = 96.0;
constexpr uint32_t PLAIN_MAX_SIDE = 1024;
constexpr uint32_t FALLBACK_WIDTH = 640, FALLBACK_HEIGHT = 480;
constexpr size_t MAX_SAVED_STATES = 4096;
constexpr size_t MAX_OBJECTS = 65535;

enum : uint16_t {
    META_EOF = 0x0000,
    META_SAVEDC = 0x001E,
    META_SETBKMODE = 0x0102,
    META_SETMAPMODE = 0x0103,
    META_SETPOLYFILLMODE = 0x0106,
    META_SETTEXTCHAREXTRA = 0x0108,
    META_RESTOREDC = 0x0127,
    META_SELECTOBJECT = 0x012D,
    META_SETTEXTALIGN = 0x012E,
    META_DIBCREATEPATTERNBRUSH = 0x0142,
    META_DELETEOBJECT = 0x01F0,
    META_CREATEPATTERNBRUSH = 0x01F9,
    META_CREATEPALETTE = 0x00F7,
    META_SETBKCOLOR = 0x0201,
    META_SETTEXTCOLOR = 0x0209,
    META_SETWINDOWORG = 0x020B,
    META_SETWINDOWEXT = 0x020C,
    META_OFFSETWINDOWORG = 0x020F,
    META_LINETO = 0x0213,
    META_MOVETO = 0x0214,
    META_CREATEPENINDIRECT = 0x02FA,
    META_CREATEFONTINDIRECT = 0x02FB,
    META_CREATEBRUSHINDIRECT = 0x02FC,
    META_POLYGON = 0x0324,
    META_POLYLINE = 0x0325,
    META_ELLIPSE = 0x0418,
    META_RECTANGLE = 0x041B,
    META_SETPIXEL = 0x041F,
    META_TEXTOUT = 0x0521,
    META_POLYPOLYGON = 0x0538,
    META_ROUNDRECT = 0x061C,
    META_PATBLT = 0x061D,
    META_CREATEREGION = 0x06FF,
    META_ARC = 0x0817,
    META_PIE = 0x081A,
    META_CHORD = 0x0830,
    META_DIBBITBLT = 0x0940,
    META_EXTTEXTOUT = 0x0A32,
    META_DIBSTRETCHBLT = 0x0B41,
    META_SETDIBTODEV = 0x0D33,
    META_STRETCHDIB = 0x0F43,
};

// ExtTextOut options.
enum : uint16_t {
    ETO_OPAQUE = 0x0002,
    ETO_CLIPPED = 0x0004,
    ETO_GLYPH_INDEX = 0x0010,
    ETO_PDY = 0x2000,
};

// Brush styles and background modes.
enum : uint16_t { BS_SOLID = 0, BS_NULL = 1, BS_HATCHED = 2 };
enum : uint16_t { BK_TRANSPARENT = 1, BK_OPAQUE = 2 };

// A DIB blit record: the DIB, how its colour table is read (0: RGB
// colours), and the rectangles, the source one in the DIB's pixels (rows
// from its bottom unless it is stored top down), the destination one in
// logical units.
struct BlitRectangle {
    int x = 0, y = 0, width = 0, height = 0;
};
struct DibBlit {
    std::span<const uint8_t> dib;
    uint16_t usage = 0;
    BlitRectangle source, dest;
};

struct Pen {
    bool visible = true;
    int16_t width = 0;  // logical units; 0 is one pixel
    Colour colour{};
};

struct Brush {
    bool visible = true;
    Colour colour{255, 255, 255};
    Hatch hatch = Hatch::NONE;
};

// An object of the table: a pen, a brush, a font, or one this renderer
// does not use (a palette, a region, a pattern brush).
using GdiObject = std::variant<std::monostate, Pen, Brush, LogicalFont>;

struct DrawState {
    double windowX = 0, windowY = 0, extentX = 1, extentY = 1;
    Pen pen{};
    Brush brush{};
    LogicalFont font{};
    bool winding = false;
    double currentX = 0, currentY = 0;  // logical
    Colour textColour{};
    Colour background{255, 255, 255};
    bool opaqueBackground = true;
    uint16_t textAlign = 0;
    int charExtra = 0;
};

uint16_t u16At(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t u32At(const uint8_t* p) { return uint32_t(u16At(p)) | (uint32_t(u16At(p + 2)) << 16); }

// The parameter words of one record, every read checked against its end.
class Params {
public:
    explicit Params(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    size_t words() const { return bytes_.size() / 2; }
    bool has(size_t count) const { return count <= words(); }
    int16_t s(size_t k) const { return int16_t(u16At(bytes_.data() + 2 * k)); }
    uint16_t u(size_t k) const { return u16At(bytes_.data() + 2 * k); }
    uint32_t u32(size_t k) const { return u32At(bytes_.data() + 2 * k); }
    Colour colour(size_t k) const {
        const uint8_t* p = bytes_.data() + 2 * k;
        return {p[0], p[1], p[2]};
    }
    std::span<const uint8_t> from(size_t k) const {
        return k * 2 <= bytes_.size() ? bytes_.subspan(k * 2) : std::span<const uint8_t>();
    }
    // `count` bytes from word k on, or fewer where the record ends.
    std::span<const uint8_t> bytes(size_t k, size_t count) const {
        const std::span<const uint8_t> rest = from(k);
        return rest.first(std::min(count, rest.size()));
    }

private:
    std::span<const uint8_t> bytes_;
};

// CREATEFONTINDIRECT: five words of sizes and weight, eight bytes of flags
// and classes, then the face name (at most 32 bytes, ended by a zero byte).
LogicalFont readFont(const Params& p) {
    LogicalFont font;
    font.height = p.s(0);
    font.width = p.s(1);
    font.escapement = p.s(2);  // p.s(3), the orientation, is the escapement's in GDI's own mode
    font.weight = p.s(4);
    const std::span<const uint8_t> flags = p.bytes(5, 8);
    font.italic = flags[0] != 0;
    font.underline = flags[1] != 0;
    font.strikeOut = flags[2] != 0;
    font.charSet = flags[3];
    font.pitchAndFamily = flags[7];
    const std::span<const uint8_t> face = p.bytes(9, 32);
    const auto end = std::find(face.begin(), face.end(), uint8_t(0));
    font.faceName.assign(face.begin(), end);
    return font;
}

class Player {
public:
    Player(RasterImage& image, DrawState initial, size_t objectSlots, const FontFolders& fonts)
        : canvas_(image), state_(initial), objects_(std::min(objectSlots, MAX_OBJECTS)), text_(fonts) {
        // Ascending order is already a min-heap.
        std::vector<uint32_t> slots(objects_.size());
        for (size_t i = 0; i < slots.size(); ++i) slots[i] = uint32_t(i);
        freeSlots_ = FreeSlots(std::greater<uint32_t>(), std::move(slots));
    }

    bool exhausted() const { return canvas_.exhausted(); }

    void play(uint16_t function, const Params& p) {
        switch (function) {
        case META_SAVEDC:
            if (saved_.size() < MAX_SAVED_STATES) saved_.push_back(state_);
            break;
        case META_RESTOREDC:
            if (p.has(1)) restore(p.s(0));
            break;
        case META_SETPOLYFILLMODE:
            if (p.has(1)) state_.winding = p.u(0) == 2;
            break;
        case META_SETBKMODE:
            if (p.has(1) && (p.u(0) == BK_TRANSPARENT || p.u(0) == BK_OPAQUE))
                state_.opaqueBackground = p.u(0) == BK_OPAQUE;
            break;
        case META_SETBKCOLOR:
            if (p.has(2)) state_.background = p.colour(0);
            break;
        case META_SETTEXTCOLOR:
            if (p.has(2)) state_.textColour = p.colour(0);
            break;
        case META_SETTEXTALIGN:
            if (p.has(1)) state_.textAlign = p.u(0);
            break;
        case META_SETTEXTCHAREXTRA:
            if (p.has(1)) state_.charExtra = p.s(0);
            break;
        case META_SETWINDOWORG:
            if (p.has(2)) state_.windowY = p.s(0), state_.windowX = p.s(1);
            break;
        case META_OFFSETWINDOWORG:
            if (p.has(2)) state_.windowY += p.s(0), state_.windowX += p.s(1);
            break;
        case META_SETWINDOWEXT:
            // An extent of 0 cannot be mapped; such a record is skipped.
            if (p.has(2) && p.s(0) != 0 && p.s(1) != 0)
                state_.extentY = p.s(0), state_.extentX = p.s(1);
            break;
        case META_CREATEPENINDIRECT:
            if (p.has(5)) {
                Pen pen;
                pen.visible = (p.u(0) & 0x0F) != 5;  // PS_NULL
                pen.width = p.s(1);
                pen.colour = p.colour(3);
                addObject(pen);
            } else {
                addObject({});
            }
            break;
        case META_CREATEBRUSHINDIRECT: addObject(readBrush(p)); break;
        case META_CREATEFONTINDIRECT: addObject(p.has(9) ? GdiObject(readFont(p)) : GdiObject()); break;
        case META_CREATEPALETTE:
        case META_CREATEPATTERNBRUSH:
        case META_DIBCREATEPATTERNBRUSH:
        case META_CREATEREGION: addObject({}); break;
        case META_SELECTOBJECT:
            if (p.has(1) && p.u(0) < objects_.size() && objects_[p.u(0)]) {
                const GdiObject& o = *objects_[p.u(0)];
                if (const Pen* pen = std::get_if<Pen>(&o)) state_.pen = *pen;
                if (const Brush* brush = std::get_if<Brush>(&o)) state_.brush = *brush;
                if (const LogicalFont* font = std::get_if<LogicalFont>(&o)) state_.font = *font;
            }
            break;
        case META_DELETEOBJECT:
            if (p.has(1) && p.u(0) < objects_.size() && objects_[p.u(0)]) {
                objects_[p.u(0)].reset();
                freeSlots_.push(p.u(0));
            }
            break;
        case META_MOVETO:
            if (p.has(2)) state_.currentY = p.s(0), state_.currentX = p.s(1);
            break;
        case META_LINETO:
            if (p.has(2)) {
                const Point from{state_.currentX, state_.currentY};
                state_.currentY = p.s(0), state_.currentX = p.s(1);
                stroke({device(from), device({state_.currentX, state_.currentY})}, false);
            }
            break;
        case META_RECTANGLE:
            if (p.has(4)) rectangle(p.s(3), p.s(2), p.s(1), p.s(0), 0, 0);
            break;
        case META_ROUNDRECT:
            if (p.has(6)) rectangle(p.s(5), p.s(4), p.s(3), p.s(2), p.s(1), p.s(0));
            break;
        case META_ELLIPSE:
            if (p.has(4)) ellipse(p.s(3), p.s(2), p.s(1), p.s(0));
            break;
        case META_ARC:  // yEnd xEnd yStart xStart bottom right top left
        case META_PIE:
        case META_CHORD:
            if (p.has(8))
                arcFigure(function, {double(p.s(7)), double(p.s(6))}, {double(p.s(5)), double(p.s(4))},
                          {double(p.s(3)), double(p.s(2))}, {double(p.s(1)), double(p.s(0))});
            break;
        case META_POLYGON:
        case META_POLYLINE:
            if (p.has(1) && p.has(1 + 2 * size_t(p.u(0)))) {
                std::vector<Point> points = readPoints(p, 1, p.u(0));
                if (function == META_POLYGON) {
                    fill({points});
                    stroke(points, true);
                } else {
                    stroke(points, false);
                }
            }
            break;
        case META_POLYPOLYGON: polyPolygon(p); break;
        case META_SETPIXEL:
            if (p.has(4)) {
                const Point at = device({double(p.s(3)), double(p.s(2))});
                canvas_.put(int(std::floor(at.x)), int(std::floor(at.y)), p.colour(0));
            }
            break;
        case META_PATBLT:
            if (p.has(6)) {
                const double x = p.s(5), y = p.s(4), w = p.s(3), h = p.s(2);
                fill({box(device({x, y}), device({x + w, y + h}))});
            }
            break;
        case META_TEXTOUT:  // length, string (padded to words), y, x
            if (p.has(1) && p.s(0) > 0) {
                const size_t length = size_t(p.s(0)), words = (length + 1) / 2;
                if (p.has(1 + words + 2))
                    text(p.bytes(1, length), {double(p.s(2 + words)), double(p.s(1 + words))}, {});
            }
            break;
        case META_EXTTEXTOUT: extTextOut(p); break;
        case META_STRETCHDIB:  // rop(2) usage h w ys xs dh dw dy dx dib
            if (p.has(11))
                blit({.dib = p.from(11),
                      .usage = p.u(2),
                      .source = {.x = p.s(6), .y = p.s(5), .width = p.s(4), .height = p.s(3)},
                      .dest = {.x = p.s(10), .y = p.s(9), .width = p.s(8), .height = p.s(7)}});
            break;
        case META_DIBSTRETCHBLT:  // rop(2) h w ys xs dh dw dy dx dib
            if (p.has(10) && hasBitmap(function, p))
                blit({.dib = p.from(10),
                      .source = {.x = p.s(5), .y = p.s(4), .width = p.s(3), .height = p.s(2)},
                      .dest = {.x = p.s(9), .y = p.s(8), .width = p.s(7), .height = p.s(6)}});
            break;
        case META_DIBBITBLT:  // rop(2) ys xs h w dy dx dib: the same size both sides
            if (p.has(8) && hasBitmap(function, p))
                blit({.dib = p.from(8),
                      .source = {.x = p.s(3), .y = p.s(2), .width = p.s(5), .height = p.s(4)},
                      .dest = {.x = p.s(7), .y = p.s(6), .width = p.s(5), .height = p.s(4)}});
            break;
        case META_SETDIBTODEV:  // usage scans start ys xs h w dy dx dib
            if (p.has(9))
                blit({.dib = p.from(9),
                      .usage = p.u(0),
                      .source = {.x = p.s(4), .y = p.s(3), .width = p.s(6), .height = p.s(5)},
                      .dest = {.x = p.s(8), .y = p.s(7), .width = p.s(6), .height = p.s(5)}});
            break;
        default: break;  // not drawable here: skipped
        }
    }

private:
    // The no-bitmap forms of the blits carry one more parameter word before the
    // rectangles; their high function byte counts every word after the header.
    static bool hasBitmap(uint16_t function, const Params& p) {
        return p.words() != size_t(function >> 8);
    }

    // CREATEBRUSHINDIRECT: style, colour (two words), hatch. Styles other
    // than solid, null and hatched (patterns) are not drawn.
    static GdiObject readBrush(const Params& p) {
        if (!p.has(3)) return {};
        const uint16_t style = p.u(0);
        if (style != BS_SOLID && style != BS_NULL && style != BS_HATCHED) return {};
        Brush brush;
        brush.visible = style != BS_NULL;
        brush.colour = p.colour(1);
        if (style == BS_HATCHED && p.has(4) && p.u(3) <= uint16_t(Hatch::DIAGCROSS))
            brush.hatch = Hatch(p.u(3));
        return brush;
    }

    double unitsX() const { return canvas_.width() / state_.extentX; }
    double unitsY() const { return canvas_.height() / state_.extentY; }

    Point device(Point logical) const {
        return {clampCoordinate((logical.x - state_.windowX) * unitsX()),
                clampCoordinate((logical.y - state_.windowY) * unitsY())};
    }

    static std::vector<Point> box(Point a, Point b) {
        return {{a.x, a.y}, {b.x, a.y}, {b.x, b.y}, {a.x, b.y}};
    }

    std::vector<Point> readPoints(const Params& p, size_t first, size_t count) const {
        std::vector<Point> points;
        points.reserve(count);
        for (size_t i = 0; i < count; ++i)
            points.push_back(device({double(p.s(first + 2 * i)), double(p.s(first + 2 * i + 1))}));
        return points;
    }

    void restore(int16_t which) {
        const int64_t size = int64_t(saved_.size());
        int64_t index = which < 0 ? size + which : int64_t(which) - 1;
        if (index < 0 || index >= size) return;
        state_ = saved_[size_t(index)];
        saved_.resize(size_t(index));
    }

    // GDI puts a new object in the lowest free slot of the table.
    void addObject(const GdiObject& object) {
        if (!freeSlots_.empty()) {
            objects_[freeSlots_.top()] = object;
            freeSlots_.pop();
        } else if (objects_.size() < MAX_OBJECTS) {
            objects_.push_back(object);
        }
    }

    Paint brushPaint() const {
        const Brush& brush = state_.brush;
        if (brush.hatch == Hatch::NONE) return Paint(brush.colour);
        return Paint(brush.colour, brush.hatch, state_.opaqueBackground, state_.background);
    }

    void fill(const std::vector<std::vector<Point>>& rings) {
        if (state_.brush.visible) fillPolygons(canvas_, rings, state_.winding, brushPaint());
    }

    double penPixels() const {
        return std::fabs(state_.pen.width * canvas_.width() / state_.extentX);
    }

    void stroke(const std::vector<Point>& points, bool closed) {
        if (!state_.pen.visible || points.size() < 2) return;
        const double width = penPixels();
        const size_t segments = closed ? points.size() : points.size() - 1;
        for (size_t i = 0; i < segments; ++i) {
            const Point a = points[i], b = points[(i + 1) % points.size()];
            if (width <= 1.5) {
                thinLine(canvas_, a, b, state_.pen.colour);
                continue;
            }
            // A wide pen is each segment's rectangle and a disc at each
            // point, GDI's round ends and joins. The pieces are filled one
            // by one: in one colour, that gives their union.
            const double dx = b.x - a.x, dy = b.y - a.y, length = std::hypot(dx, dy);
            if (length > 0) {
                const double nx = -dy / length * width / 2, ny = dx / length * width / 2;
                fillPolygons(canvas_,
                             {{{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny},
                               {a.x - nx, a.y - ny}}},
                             true, Paint(state_.pen.colour));
            }
            if (i == 0 && !closed) penDisc(a, width);
            penDisc(b, width);
        }
    }

    void penDisc(Point centre, double width) {
        const int steps = std::clamp(int(width * 2), 8, 64);
        std::vector<Point> disc;
        disc.reserve(size_t(steps));
        for (int i = 0; i < steps; ++i) {
            const double angle = 2 * std::numbers::pi * i / steps;
            disc.push_back({centre.x + width / 2 * std::cos(angle), centre.y + width / 2 * std::sin(angle)});
        }
        fillPolygons(canvas_, {disc}, false, Paint(state_.pen.colour));
    }

    // GDI draws a rectangle's outline on its inside: columns left .. right - 1.
    void rectangle(double left, double top, double right, double bottom, double cornerW,
                   double cornerH) {
        Point a = device({left, top}), b = device({right, bottom});
        if (a.x > b.x) std::swap(a.x, b.x);
        if (a.y > b.y) std::swap(a.y, b.y);
        std::vector<Point> outline;
        if (cornerW == 0 || cornerH == 0) {
            outline = box(a, b);
        } else {
            const double rx = std::min(std::fabs(cornerW * canvas_.width() / state_.extentX) / 2,
                                       (b.x - a.x) / 2);
            const double ry = std::min(std::fabs(cornerH * canvas_.height() / state_.extentY) / 2,
                                       (b.y - a.y) / 2);
            const Point centres[4] = {
                {b.x - rx, a.y + ry}, {b.x - rx, b.y - ry}, {a.x + rx, b.y - ry}, {a.x + rx, a.y + ry}};
            const int steps = arcSteps(rx, ry) / 4 + 1;
            for (int q = 0; q < 4; ++q) {
                for (int i = 0; i <= steps; ++i) {
                    const double angle = (-std::numbers::pi / 2) + (q + double(i) / steps) * (std::numbers::pi / 2);
                    outline.push_back(
                        {centres[q].x + rx * std::cos(angle), centres[q].y + ry * std::sin(angle)});
                }
            }
        }
        fill({outline});
        std::vector<Point> inner = outline;
        for (Point& pt : inner) {
            pt.x = std::min(pt.x, b.x - 1);
            pt.y = std::min(pt.y, b.y - 1);
        }
        stroke(inner, true);
    }

    static int arcSteps(double rx, double ry) {
        return int(std::clamp(2 * (std::fabs(rx) + std::fabs(ry)), 16.0, 1024.0));
    }

    void ellipse(double left, double top, double right, double bottom) {
        Point a = device({left, top}), b = device({right, bottom});
        const double cx = (a.x + b.x) / 2, cy = (a.y + b.y) / 2;
        const double rx = std::fabs(b.x - a.x) / 2, ry = std::fabs(b.y - a.y) / 2;
        const int steps = arcSteps(rx, ry);
        std::vector<Point> outline;
        outline.reserve(size_t(steps));
        for (int i = 0; i < steps; ++i) {
            const double angle = 2 * std::numbers::pi * i / steps;
            outline.push_back({cx + rx * std::cos(angle), cy + ry * std::sin(angle)});
        }
        fill({outline});
        stroke(outline, true);
    }

    // ARC, PIE and CHORD: the part of the bounding box's ellipse from where
    // the radial through `start` meets it, counter-clockwise on the picture,
    // to where the radial through `end` does (the whole ellipse when the two
    // radials are one). A pie closes through the centre, a chord straight.
    void arcFigure(uint16_t function, Point topLeft, Point bottomRight, Point start, Point end) {
        const Point a = device(topLeft), b = device(bottomRight);
        const Point centre{(a.x + b.x) / 2, (a.y + b.y) / 2};
        const double rx = std::fabs(b.x - a.x) / 2, ry = std::fabs(b.y - a.y) / 2;
        // The ellipse's parameter at a radial, growing counter-clockwise
        // (the picture's rows grow downward).
        auto parameterOf = [&](Point logical) {
            const Point p = device(logical);
            return std::atan2(-(p.y - centre.y) * rx, (p.x - centre.x) * ry);
        };
        const double from = parameterOf(start);
        double sweep = parameterOf(end) - from;
        if (sweep <= 0) sweep += 2 * std::numbers::pi;
        const int steps = std::max(2, int(std::ceil(arcSteps(rx, ry) * sweep / (2 * std::numbers::pi))));
        std::vector<Point> outline;
        outline.reserve(size_t(steps) + 2);
        for (int i = 0; i <= steps; ++i) {
            const double t = from + sweep * i / steps;
            outline.push_back({centre.x + rx * std::cos(t), centre.y - ry * std::sin(t)});
        }
        if (function == META_ARC) {
            stroke(outline, false);
            return;
        }
        if (function == META_PIE) outline.push_back(centre);
        fill({outline});
        stroke(outline, true);
    }

    void polyPolygon(const Params& p) {
        if (!p.has(1)) return;
        const size_t rings = p.u(0);
        if (!p.has(1 + rings)) return;
        size_t total = 0;
        for (size_t i = 0; i < rings; ++i) total += p.u(1 + i);
        if (!p.has(1 + rings + 2 * total)) return;
        std::vector<std::vector<Point>> shapes;
        size_t next = 1 + rings;
        for (size_t i = 0; i < rings; ++i) {
            shapes.push_back(readPoints(p, next, p.u(1 + i)));
            next += 2 * size_t(p.u(1 + i));
        }
        fill(shapes);
        for (const auto& shape : shapes) stroke(shape, true);
    }

    // Draws a string at `at` (logical; ignored for the current position when
    // the text alignment says so) in the selected font and text colours.
    void text(std::span<const uint8_t> bytes, Point at, std::span<const int16_t> cellDistances) {
        if (bytes.empty()) return;
        const bool updateCp = (state_.textAlign & ALIGN_UPDATE_CP) != 0;
        TextRun run;
        run.bytes = bytes;
        run.reference = device(updateCp ? Point{state_.currentX, state_.currentY} : at);
        run.align = state_.textAlign;
        run.unitsX = std::fabs(unitsX());
        run.unitsY = std::fabs(unitsY());
        run.cellDistances = cellDistances;
        run.extra = state_.charExtra;
        run.colour = state_.textColour;
        run.opaque = state_.opaqueBackground;
        run.background = state_.background;
        const std::optional<Point> moved = text_.draw(canvas_, state_.font, run);
        if (moved && updateCp) {
            state_.currentX += moved->x / unitsX();
            state_.currentY += moved->y / unitsY();
        }
    }

    // EXTTEXTOUT: y, x, length, options, the rectangle (left, top, right,
    // bottom) when the options use it, the string padded to words, and an
    // optional distance from each character cell to the next (two words a
    // character with ETO_PDY, of which the first is the distance along).
    void extTextOut(const Params& p) {
        if (!p.has(4) || p.s(2) < 0) return;
        const Point at{double(p.s(1)), double(p.s(0))};
        const size_t length = size_t(p.s(2));
        const uint16_t options = p.u(3);
        const size_t stringWords = (length + 1) / 2;
        bool hasRectangle = (options & (ETO_OPAQUE | ETO_CLIPPED)) != 0;
        if (!hasRectangle && options != 0) {
            // Some writers keep the rectangle for other options too; the
            // record's size tells.
            const size_t without = 4 + stringWords, with = without + 4;
            const size_t words = p.words();
            hasRectangle = (words == with || words == with + length) && words != without &&
                           words != without + length;
        }
        size_t next = 4;
        std::optional<std::pair<Point, Point>> rectangle;
        if (hasRectangle) {
            if (!p.has(8)) return;
            rectangle = {device({double(p.s(4)), double(p.s(5))}),
                         device({double(p.s(6)), double(p.s(7))})};
            next = 8;
        }
        if (!p.has(next + stringWords)) return;
        const std::span<const uint8_t> bytes = p.bytes(next, length);
        next += stringWords;
        std::vector<int16_t> distances;
        const size_t stride = (options & ETO_PDY) != 0 ? 2 : 1;
        if (length > 0 && p.has(next + stride * length)) {
            distances.reserve(length);
            for (size_t i = 0; i < length; ++i) distances.push_back(p.s(next + stride * i));
        }

        if (rectangle && (options & ETO_OPAQUE) != 0)
            fillPolygons(canvas_, {box(rectangle->first, rectangle->second)}, false,
                         Paint(state_.background));
        if (rectangle && (options & ETO_CLIPPED) != 0) {
            // The pixels whose centres lie inside, as a fill of the rectangle covers.
            auto column = [](double x) { return int(std::ceil(x - 0.5)); };
            const Point a = rectangle->first, b = rectangle->second;
            canvas_.clipTo(column(std::min(a.x, b.x)), column(std::min(a.y, b.y)),
                           column(std::max(a.x, b.x)), column(std::max(a.y, b.y)));
        }
        // Glyph indexes belong to the font the metafile was made with.
        if ((options & ETO_GLYPH_INDEX) == 0) text(bytes, at, distances);
        canvas_.resetClip();
    }

    void blit(const DibBlit& request) {
        if (request.usage != 0) return;  // palette-indexed colours: not drawable
        DibInfo info;
        std::string ignored;
        if (!readDibInfo(request.dib, info, ignored)) return;
        // What is drawn: a core or Windows header, no compression, 1, 4, 8,
        // 16, 24 or 32 bits, at most 256 colours in the table, every row
        // whole with its padding.
        const uint32_t bits = info.bitCount;
        if ((info.headerSize != 12 && info.headerSize < 40) || info.compression != DIB_RGB ||
            bits == 2)
            return;
        size_t colours = 0;
        if (bits <= 8) {
            colours = info.colorsUsed != 0 ? info.colorsUsed : (size_t(1) << bits);
            if (colours > 256) return;
        }
        const uint64_t tableEnd = uint64_t(info.headerSize) + colours * (info.coreHeader ? 3 : 4);
        const uint64_t stride = (info.width * bits + 31) / 32 * 4;
        uint64_t pixelBytes = 0;
        if (!checkedMultiply(stride, info.height, pixelBytes) || tableEnd > request.dib.size() ||
            pixelBytes > request.dib.size() - tableEnd)
            return;
        RasterImage source;
        size_t pixelEnd = 0;
        if (!decodeDibPixels(info, request.dib, size_t(tableEnd), source, pixelEnd, ignored)) return;
        const int64_t width = int64_t(source.width), height = int64_t(source.height);
        auto sample = [&](int64_t x, int64_t row) -> Colour {  // row counted from the top
            const uint8_t* pixel = source.row(uint32_t(row)) + size_t(x) * source.bytesPerPixel();
            if (!source.isIndexed()) return {pixel[0], pixel[1], pixel[2]};
            const PaletteEntry& entry = source.palette[pixel[0]];
            return {entry.r, entry.g, entry.b};
        };

        const BlitRectangle& from = request.source;
        const BlitRectangle& to = request.dest;
        const Point a = device({double(to.x), double(to.y)});
        const Point b = device({double(to.x) + to.width, double(to.y) + to.height});
        const int x0 = std::max(0, int(std::ceil(std::min(a.x, b.x) - 0.5)));
        const int x1 = std::min(canvas_.width(), int(std::ceil(std::max(a.x, b.x) - 0.5)));
        const int y0 = std::max(0, int(std::ceil(std::min(a.y, b.y) - 0.5)));
        const int y1 = std::min(canvas_.height(), int(std::ceil(std::max(a.y, b.y) - 0.5)));
        if (x0 >= x1 || y0 >= y1 || a.x == b.x || a.y == b.y) return;
        if (!canvas_.spend(int64_t(x1 - x0) * (y1 - y0))) return;
        // Source rows of the rectangle, counted from the top of the DIB.
        const int64_t firstRow = info.topDown ? from.y : height - int64_t(from.y) - from.height;
        for (int y = y0; y < y1; ++y) {
            const double v = (y + 0.5 - a.y) / (b.y - a.y);
            const int64_t row = firstRow + int64_t(std::floor(v * from.height));
            if (row < 0 || row >= height) continue;
            for (int x = x0; x < x1; ++x) {
                const double u = (x + 0.5 - a.x) / (b.x - a.x);
                const int64_t column = int64_t(from.x) + int64_t(std::floor(u * from.width));
                if (column < 0 || column >= width) continue;
                canvas_.put(x, y, sample(column, row));
            }
        }
    }

    Canvas canvas_;
    DrawState state_;
    std::vector<DrawState> saved_;
    std::vector<std::optional<GdiObject>> objects_;
    using FreeSlots = std::priority_queue<uint32_t, std::vector<uint32_t>, std::greater<uint32_t>>;
    FreeSlots freeSlots_;
    TextPainter text_;
};

struct Record {
    uint16_t function;
    std::span<const uint8_t> params;
};

// Splits the records after the header; false when the structure is broken.
bool splitRecords(std::span<const uint8_t> data, size_t start, std::vector<Record>& records,
                  std::string& error) {
    size_t position = start;
    for (;;) {
        if (data.size() - position < 6) {
            error = "truncated metafile: no EOF record";
            return false;
        }
        const uint64_t words = u32At(data.data() + position);
        const uint16_t function = u16At(data.data() + position + 4);
        if (words < 3) {
            error = "record of " + std::to_string(words) + " words at offset " +
                    std::to_string(position);
            return false;
        }
        if (words * 2 > data.size() - position) {
            error = "record at offset " + std::to_string(position) + " runs past the end";
            return false;
        }
        if (function == META_EOF) return true;
        records.push_back({function, data.subspan(position + 6, size_t(words * 2 - 6))});
        position += size_t(words * 2);
    }
}

bool isMetaHeader(const uint8_t* p) {
    const uint16_t type = u16At(p), headerWords = u16At(p + 2), version = u16At(p + 4);
    return (type == 1 || type == 2) && headerWords == 9 && (version == 0x0100 || version == 0x0300);
}

}  // namespace

bool decodeWmfWithFonts(std::span<const uint8_t> data, RasterImage& out, std::string& error,
                        const FontFolders& fonts) {
    error.clear();
    if (data.size() < META_HEADER_BYTES) return false;
    const bool placeable = data.size() >= 4 && u32At(data.data()) == PLACEABLE_KEY;
    const size_t headerAt = placeable ? PLACEABLE_HEADER_BYTES : 0;
    if (!placeable && !isMetaHeader(data.data())) return false;
    if (placeable &&
        (data.size() < PLACEABLE_HEADER_BYTES + META_HEADER_BYTES || !isMetaHeader(data.data() + headerAt))) {
        error = "placeable metafile without a valid metafile header";
        return false;
    }

    std::vector<Record> records;
    try {
        if (!splitRecords(data, headerAt + META_HEADER_BYTES, records, error)) return false;
    } catch (const std::bad_alloc&) {
        error = "out of memory";
        return false;
    }

    DrawState initial;
    uint64_t width = 0, height = 0;
    if (placeable) {
        const int16_t left = int16_t(u16At(data.data() + 6)), top = int16_t(u16At(data.data() + 8));
        const int16_t right = int16_t(u16At(data.data() + 10));
        const int16_t bottom = int16_t(u16At(data.data() + 12));
        const uint16_t unitsPerInch = u16At(data.data() + 14);
        const int spanX = std::abs(int(right) - int(left)), spanY = std::abs(int(bottom) - int(top));
        if (unitsPerInch == 0 || spanX == 0 || spanY == 0) {
            error = "placeable metafile with an empty bounding box or no units per inch";
            return false;
        }
        width = std::max<uint64_t>(1, uint64_t(std::lround(spanX * PLACEABLE_DPI / unitsPerInch)));
        height = std::max<uint64_t>(1, uint64_t(std::lround(spanY * PLACEABLE_DPI / unitsPerInch)));
        initial.windowX = left;
        initial.windowY = top;
        initial.extentX = int(right) - int(left);
        initial.extentY = int(bottom) - int(top);
    } else {
        width = FALLBACK_WIDTH;
        height = FALLBACK_HEIGHT;
        initial.extentX = FALLBACK_WIDTH;
        initial.extentY = FALLBACK_HEIGHT;
        for (const Record& r : records) {
            if (r.function != META_SETWINDOWEXT || r.params.size() < 4) continue;
            const Params p(r.params);
            if (p.s(0) == 0 || p.s(1) == 0) continue;
            const uint64_t ex = uint64_t(std::abs(int(p.s(1)))), ey = uint64_t(std::abs(int(p.s(0))));
            const uint64_t longer = std::max(ex, ey);
            if (longer > PLAIN_MAX_SIDE) {
                width = std::max<uint64_t>(1, (ex * PLAIN_MAX_SIDE + longer / 2) / longer);
                height = std::max<uint64_t>(1, (ey * PLAIN_MAX_SIDE + longer / 2) / longer);
            } else {
                width = ex;
                height = ey;
            }
            initial.extentX = p.s(1);
            initial.extentY = p.s(0);
            break;
        }
    }

    RasterImage image;
    if (!allocateRaster(image, width, height, 24, false, error)) return false;
    std::fill(image.pixels.begin(), image.pixels.end(), 255);

    const size_t objectSlots = u16At(data.data() + headerAt + 10);
    try {
        Player player(image, initial, objectSlots, fonts);
        for (const Record& r : records) {
            if (player.exhausted()) break;
            player.play(r.function, Params(r.params));
        }
    } catch (const std::bad_alloc&) {
        error = "out of memory";
        return false;
    }
    out = std::move(image);
    return true;
}

bool decodeWmf(std::span<const uint8_t> data, RasterImage& out, std::string& error, unsigned) {
    return decodeWmfWithFonts(data, out, error, installedFonts());
}

}  // namespace picarta
