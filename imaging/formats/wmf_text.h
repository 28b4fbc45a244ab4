#pragma once
// Metafile text drawn with FreeType: the font of a CREATEFONTINDIRECT
// record, laid out as GDI lays out TextOut and ExtTextOut (reference point
// and alignment, escapement, cell spacing, opaque background, underline and
// strike-out), from outlines in the Liberation typefaces, anti-aliased.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "wmf_canvas.h"
#include "wmf_fonts.h"

namespace picarta {

// A LOGFONT, sizes in logical units.
struct LogicalFont {
    int height = 0;      // > 0: cell height; < 0: character (em) height; 0: default
    int width = 0;       // average character width; 0: the face's own proportions
    int escapement = 0;  // tenths of a degree, counter-clockwise
    int weight = 0;      // 0 default, 400 normal, 700 bold
    bool italic = false, underline = false, strikeOut = false;
    uint8_t charSet = 0;
    uint8_t pitchAndFamily = 0;
    std::string faceName;
};

// SETTEXTALIGN flags (TA_UPDATECP, TA_RIGHT, TA_CENTER, TA_BOTTOM,
// TA_BASELINE); left and top are 0.
enum : uint16_t {
    ALIGN_UPDATE_CP = 0x0001,
    ALIGN_RIGHT = 0x0002,
    ALIGN_CENTER = 0x0006,
    ALIGN_BOTTOM = 0x0008,
    ALIGN_BASELINE = 0x0018,
};

// One string to draw.
struct TextRun {
    std::span<const uint8_t> bytes;  // in the code page of the font's character set
    Point reference;                 // device pixels
    uint16_t align = 0;              // ALIGN_* flags
    double unitsX = 1, unitsY = 1;   // device pixels per logical unit, both > 0
    // Logical distances from each character cell to the next (ExtTextOut's
    // Dx, one per byte), or empty for the font's own advances plus `extra`.
    std::span<const int16_t> cellDistances;
    int extra = 0;                   // SETTEXTCHAREXTRA, logical units
    Colour colour{};
    bool opaque = false;             // fill the text's cells with `background` first
    Colour background{255, 255, 255};
};

// Draws runs with the typefaces of one set of font folders. One painter
// serves one decode (FreeType objects are not shared between threads).
class TextPainter {
public:
    explicit TextPainter(const FontFolders& fonts);
    ~TextPainter();
    TextPainter(const TextPainter&) = delete;
    TextPainter& operator=(const TextPainter&) = delete;

    // Draws `run` in `font` and returns how far, in device pixels, the
    // current position moves along the baseline for ALIGN_UPDATE_CP; nothing
    // when no font file is found, or the face is a symbol font or the
    // character set one that is not drawn.
    std::optional<Point> draw(Canvas& canvas, const LogicalFont& font, const TextRun& run);

private:
    struct Faces;
    std::unique_ptr<Faces> faces_;
};

}  // namespace picarta
