#include "wmf_text.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <vector>

#include "wmf_code_pages.h"

namespace picarta {

namespace {

// The largest character height (and width) drawn, in pixels: far above any
// picture's text, and small enough that a glyph's pixels keep within
// FreeType's 16-bit span positions.
constexpr double MAX_EM_PIXELS = 4096;
// A glyph whose origin lies farther than this outside the picture cannot
// reach it.
constexpr double GLYPH_REACH = 4 * MAX_EM_PIXELS;
// A font height of 0 leaves the size to GDI; 12 points at 96 dpi is the
// size such pictures are drawn for.
constexpr double DEFAULT_EM_PIXELS = 16;
// Work charged for each character besides its pixels: finding its glyph
// and loading its outline.
constexpr int64_t WORK_PER_CHARACTER = 64;

// What GDI takes from a face, in font units.
struct FaceMetrics {
    double unitsPerEm = 2048;
    double ascent = 0, descent = 0;  // the Windows cell above and below the baseline
    double averageWidth = 1024;
    double underlineCentre = 0, underlineThickness = 0;  // up from the baseline
    double strikeoutTop = 0, strikeoutThickness = 0;
};

FaceMetrics metricsOf(FT_Face face) {
    FaceMetrics m;
    m.unitsPerEm = face->units_per_EM;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 != nullptr && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
        m.ascent = os2->usWinAscent;
        m.descent = os2->usWinDescent;
    } else {
        m.ascent = std::max<double>(face->ascender, 0);
        m.descent = std::max<double>(-face->descender, 0);
        if (m.ascent + m.descent <= 0) m.ascent = m.unitsPerEm;
    }
    if (os2 != nullptr && os2->version != 0xFFFF && os2->xAvgCharWidth > 0)
        m.averageWidth = os2->xAvgCharWidth;
    else
        m.averageWidth = m.unitsPerEm / 2;
    m.underlineThickness =
        face->underline_thickness > 0 ? face->underline_thickness : m.unitsPerEm / 20;
    m.underlineCentre = face->underline_thickness > 0 ? face->underline_position : -m.unitsPerEm / 10;
    if (os2 != nullptr && os2->version != 0xFFFF && os2->yStrikeoutSize > 0) {
        m.strikeoutTop = os2->yStrikeoutPosition;
        m.strikeoutThickness = os2->yStrikeoutSize;
    } else {
        m.strikeoutThickness = m.underlineThickness;
        m.strikeoutTop = m.unitsPerEm / 4 + m.strikeoutThickness;
    }
    return m;
}

// The cosine and sine of an escapement, exact for the quarter turns.
void directionOf(int escapement, double& c, double& s) {
    int tenths = escapement % 3600;
    if (tenths < 0) tenths += 3600;
    switch (tenths) {
    case 0: c = 1, s = 0; return;
    case 900: c = 0, s = 1; return;
    case 1800: c = -1, s = 0; return;
    case 2700: c = 0, s = -1; return;
    default: break;
    }
    const double angle = tenths * std::numbers::pi / 1800;
    c = std::cos(angle);
    s = std::sin(angle);
}

FT_Fixed toFixed(double v) { return FT_Fixed(std::lround(v * 65536)); }

// FreeType's spans, in rows counted upward from a corner of the glyph's
// pixels, onto the picture.
struct SpanTarget {
    Canvas* canvas;
    int left, top;
    Colour colour;
};

void paintSpans(int y, int count, const FT_Span* spans, void* user) {
    const auto* target = static_cast<const SpanTarget*>(user);
    const int row = target->top - y - 1;
    for (int i = 0; i < count; ++i) {
        const int x = target->left + spans[i].x;
        target->canvas->blend(row, x, x + spans[i].len, spans[i].coverage, target->colour);
    }
}

}  // namespace

struct TextPainter::Faces {
    struct Loaded {
        FontBytes bytes;  // FreeType reads the face from these while it lives
        FT_Face face = nullptr;
        FaceMetrics metrics;
    };

    explicit Faces(const FontFolders& folders) : fonts(folders) {}
    ~Faces() {
        for (auto& [key, loaded] : byStyle)
            if (loaded.face != nullptr) FT_Done_Face(loaded.face);
        if (library != nullptr) FT_Done_FreeType(library);
    }

    // The face for a style, opened on first use; null when there is none.
    const Loaded* find(TypefaceStyle style) {
        const int key = int(style.family) * 4 + (style.bold ? 2 : 0) + (style.italic ? 1 : 0);
        const auto known = byStyle.find(key);
        if (known != byStyle.end()) return known->second.face != nullptr ? &known->second : nullptr;
        Loaded& loaded = byStyle[key];
        if (library == nullptr && !libraryFailed) libraryFailed = FT_Init_FreeType(&library) != 0;
        FontBytes bytes = fonts.find(style);
        if (bytes == nullptr || library == nullptr) return nullptr;
        FT_Face face = nullptr;
        if (FT_New_Memory_Face(library, bytes->data(), FT_Long(bytes->size()), 0, &face) != 0)
            return nullptr;
        if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0) {
            FT_Done_Face(face);
            return nullptr;
        }
        loaded.bytes = std::move(bytes);
        loaded.face = face;
        loaded.metrics = metricsOf(face);
        return &loaded;
    }

    const FontFolders& fonts;
    FT_Library library = nullptr;
    bool libraryFailed = false;
    std::map<int, Loaded> byStyle;
};

TextPainter::TextPainter(const FontFolders& fonts) : faces_(std::make_unique<Faces>(fonts)) {}

TextPainter::~TextPainter() = default;

std::optional<Point> TextPainter::draw(Canvas& canvas, const LogicalFont& font, const TextRun& run) {
    std::u32string text;
    if (isSymbolFace(font.faceName) || !decodeCodePage(font.charSet, run.bytes, text))
        return std::nullopt;
    const TypefaceStyle style{familyForFace(font.faceName, font.pitchAndFamily),
                              font.weight >= 600, font.italic};
    const Faces::Loaded* loaded = faces_->find(style);
    if (loaded == nullptr) return std::nullopt;
    FT_Face face = loaded->face;
    const FaceMetrics& m = loaded->metrics;

    // Sizes in pixels: the character height, and the width the face is
    // stretched to when the font asks for an average character width.
    double em = font.height > 0   ? font.height * run.unitsY * m.unitsPerEm / (m.ascent + m.descent)
                : font.height < 0 ? -double(font.height) * run.unitsY
                                  : DEFAULT_EM_PIXELS;
    em = std::min(em, MAX_EM_PIXELS);
    double emX = font.width != 0 ? std::abs(font.width) * run.unitsX * m.unitsPerEm / m.averageWidth
                                 : em;
    emX = std::min(emX, MAX_EM_PIXELS);
    const double pixelsPerUnitX = emX / m.unitsPerEm, pixelsPerUnitY = em / m.unitsPerEm;

    // Each character's advance along the baseline.
    std::vector<FT_UInt> glyphs(text.size());
    std::vector<double> advances(text.size());
    double width = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (!canvas.spend(WORK_PER_CHARACTER)) return Point{0, 0};
        glyphs[i] = FT_Get_Char_Index(face, FT_ULong(text[i]));
        if (!run.cellDistances.empty()) {
            advances[i] = i < run.cellDistances.size() ? run.cellDistances[i] * run.unitsX : 0;
        } else {
            FT_Fixed advance = 0;
            if (FT_Get_Advance(face, glyphs[i], FT_LOAD_NO_SCALE, &advance) != 0) advance = 0;
            advances[i] = double(advance) * pixelsPerUnitX + run.extra * run.unitsX;
        }
        width += advances[i];
    }

    // Picture directions of the baseline and of the ascent; escapement turns
    // both counter-clockwise.
    double c = 1, s = 0;
    directionOf(font.escapement, c, s);
    const Point along{c, -s}, up{-s, -c};
    const double ascent = m.ascent * pixelsPerUnitY, descent = m.descent * pixelsPerUnitY;
    const uint16_t horizontal = run.align & ALIGN_CENTER, vertical = run.align & ALIGN_BASELINE;
    const double shift = horizontal == ALIGN_CENTER ? -width / 2 : horizontal == ALIGN_RIGHT ? -width : 0;
    const double rise = vertical == ALIGN_BASELINE ? 0 : vertical == ALIGN_BOTTOM ? descent : -ascent;
    // The point `a` pixels along the baseline from the first cell and `r` up from it.
    auto at = [&](double a, double r) {
        return Point{run.reference.x + (shift + a) * along.x + (rise + r) * up.x,
                     run.reference.y + (shift + a) * along.y + (rise + r) * up.y};
    };
    auto band = [&](double top, double bottom, Colour colour) {
        fillPolygons(canvas, {{at(0, top), at(width, top), at(width, bottom), at(0, bottom)}}, false,
                     Paint(colour));
    };

    if (run.opaque && width != 0) band(ascent, -descent, run.background);

    // Font units to 26.6 pixels in FreeType's upward y, turned by the escapement.
    FT_Matrix matrix;
    matrix.xx = toFixed(64 * pixelsPerUnitX * c);
    matrix.xy = toFixed(-64 * pixelsPerUnitY * s);
    matrix.yx = toFixed(64 * pixelsPerUnitX * s);
    matrix.yy = toFixed(64 * pixelsPerUnitY * c);
    double pen = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const Point origin = at(pen, 0);
        pen += advances[i];
        if (origin.x < -GLYPH_REACH || origin.y < -GLYPH_REACH ||
            origin.x > canvas.width() + GLYPH_REACH || origin.y > canvas.height() + GLYPH_REACH)
            continue;
        if (FT_Load_Glyph(face, glyphs[i], FT_LOAD_NO_SCALE) != 0) continue;
        FT_Outline& outline = face->glyph->outline;
        if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE || outline.n_points == 0) continue;
        FT_Outline_Transform(&outline, &matrix);
        FT_BBox box;
        FT_Outline_Get_CBox(&outline, &box);
        const FT_Pos originX = FT_Pos(std::lround(origin.x * 64));
        const FT_Pos originY = FT_Pos(std::lround(-origin.y * 64));
        // The picture pixels the glyph can touch, cut to the clip.
        const int left = std::max(canvas.clipLeft(), int(std::floor((originX + box.xMin) / 64.0)));
        const int right = std::min(canvas.clipRight(), int(std::ceil((originX + box.xMax) / 64.0)));
        const int top = std::max(canvas.clipTop(), -int(std::ceil((originY + box.yMax) / 64.0)));
        const int bottom = std::min(canvas.clipBottom(), -int(std::floor((originY + box.yMin) / 64.0)));
        if (left >= right || top >= bottom) continue;
        if (!canvas.spend(int64_t(right - left) * (bottom - top))) break;
        // Drawn relative to the corner (left, top), so span positions stay small.
        FT_Outline_Translate(&outline, originX - FT_Pos(left) * 64, originY + FT_Pos(top) * 64);
        SpanTarget target{&canvas, left, top, run.colour};
        FT_Raster_Params params{};
        params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
        params.gray_spans = paintSpans;
        params.user = &target;
        params.clip_box = {0, -FT_Pos(bottom - top), FT_Pos(right - left), 0};
        FT_Outline_Render(faces_->library, &outline, &params);
    }

    if (width != 0 && font.underline) {
        const double thickness = std::max(1.0, m.underlineThickness * pixelsPerUnitY);
        const double centre = m.underlineCentre * pixelsPerUnitY;
        band(centre + thickness / 2, centre - thickness / 2, run.colour);
    }
    if (width != 0 && font.strikeOut) {
        const double thickness = std::max(1.0, m.strikeoutThickness * pixelsPerUnitY);
        const double topEdge = m.strikeoutTop * pixelsPerUnitY;
        band(topEdge, topEdge - thickness, run.colour);
    }

    const double moved = horizontal == ALIGN_CENTER ? 0 : horizontal == ALIGN_RIGHT ? -width : width;
    return Point{moved * along.x, moved * along.y};
}

}  // namespace picarta
