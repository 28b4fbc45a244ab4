// Metafile text: which font file a LOGFONT picks, where the text lands for
// each alignment and escapement, the ExtTextOut options, the font's styles,
// the character sets, and pictures that still decode without any font.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "metafile_writer.h"
#include "test_support.h"
#include "wmf_code_pages.h"
#include "wmf_decoder.h"
#include "wmf_fonts.h"

namespace picarta {
namespace {

using test::FontRecord, test::MetafileWriter, test::Rgb;

constexpr int SIDE = 400;  // the test pictures are 400 x 400 pixels, one per logical unit
constexpr int EM = 40;     // and most text is 40 pixels to the em

// The rectangle of the pixels that differ from `paper`, and how many do.
struct Ink {
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;  // inclusive
    size_t pixels = 0;
    bool none() const { return pixels == 0; }
    double centreX() const { return (left + right) / 2.0; }
};

Rgb pixelAt(const RasterImage& image, int x, int y) {
    const uint8_t* p = image.row(uint32_t(y)) + 3 * size_t(x);
    return {p[0], p[1], p[2]};
}

Ink inkOf(const RasterImage& image, int x0 = 0, int y0 = 0, int x1 = INT_MAX, int y1 = INT_MAX,
          Rgb paper = test::WHITE) {
    Ink ink;
    for (int y = y0; y < std::min(y1, int(image.height)); ++y)
        for (int x = x0; x < std::min(x1, int(image.width)); ++x) {
            if (pixelAt(image, x, y) == paper) continue;
            ++ink.pixels;
            ink.left = std::min(ink.left, x), ink.right = std::max(ink.right, x);
            ink.top = std::min(ink.top, y), ink.bottom = std::max(ink.bottom, y);
        }
    return ink;
}

// A 400 x 400 plain metafile, transparent text background, font in slot 0.
MetafileWriter page(const FontRecord& font = {.height = -EM}) {
    MetafileWriter w;
    w.windowExtent(SIDE, SIDE);
    w.backgroundMode(1);
    w.font(font);
    w.select(0);
    return w;
}

RasterImage draw(const MetafileWriter& w, const FontFolders& fonts = installedFonts()) {
    RasterImage image;
    std::string error;
    EXPECT_TRUE(decodeWmfWithFonts(w.plain(), image, error, fonts)) << error;
    if (image.empty()) allocateRaster(image, SIDE, SIDE, 24, false, error);  // keeps checks in range
    return image;
}

TEST(WmfText, FaceNamesPickTheirFamily) {
    struct Case {
        const char* face;
        uint8_t pitchAndFamily;
        TypefaceFamily family;
    } cases[] = {
        {"Arial", 0, TypefaceFamily::SANS},
        {"Helvetica", 0x10, TypefaceFamily::SANS},  // a known name wins over the class
        {"arial narrow", 0, TypefaceFamily::SANS},
        {"Times New Roman", 0, TypefaceFamily::SERIF},
        {"TIMES", 0, TypefaceFamily::SERIF},
        {"Liberation Serif", 0, TypefaceFamily::SERIF},
        {"Courier New", 0, TypefaceFamily::MONO},
        {"Cousine", 0, TypefaceFamily::MONO},
        {"Garamond", 0x12, TypefaceFamily::SERIF},        // FF_ROMAN, variable pitch
        {"Lucida Console", 0x31, TypefaceFamily::MONO},   // FF_MODERN, fixed pitch
        {"Fixedsys", 0x01, TypefaceFamily::MONO},         // fixed pitch alone
        {"Frutiger", 0x22, TypefaceFamily::SANS},         // FF_SWISS
        {"", 0, TypefaceFamily::SANS},
    };
    for (const Case& c : cases)
        EXPECT_EQ(familyForFace(c.face, c.pitchAndFamily), c.family) << c.face;

    EXPECT_EQ(fontFileName({TypefaceFamily::SERIF, true, true}), "LiberationSerif-BoldItalic.ttf");
    EXPECT_EQ(fontFileName({TypefaceFamily::MONO, false, false}), "LiberationMono-Regular.ttf");
    EXPECT_EQ(fontFileName({TypefaceFamily::SANS, true, false}), "LiberationSans-Bold.ttf");
}

TEST(WmfText, MissingStylesFallBackToTheFamilysRegularThenSans) {
    const FontBytes sans = installedFonts().find({});
    const FontBytes serif = installedFonts().find({TypefaceFamily::SERIF});
    ASSERT_TRUE(sans && serif) << "the Liberation fonts are not installed";
    ASSERT_NE(*sans, *serif);
    test::ScratchDir dir;
    test::writeFile(dir.file("LiberationSans-Regular.ttf"), *sans);
    test::writeFile(dir.file("LiberationSerif-Regular.ttf"), *serif);
    const FontFolders fonts({(dir.path() / "nothing here").string(), dir.path().string()});
    struct Case {
        TypefaceStyle style;
        const FontBytes& expected;
    } cases[] = {{{TypefaceFamily::SERIF, true, false}, serif},
                 {{TypefaceFamily::SERIF, false, false}, serif},
                 {{TypefaceFamily::MONO, false, true}, sans},
                 {{TypefaceFamily::SANS, true, true}, sans}};
    for (const Case& c : cases) {
        const FontBytes found = fonts.find(c.style);
        ASSERT_TRUE(found) << fontFileName(c.style);
        EXPECT_EQ(*found, *c.expected) << fontFileName(c.style);
    }
    EXPECT_FALSE(FontFolders({(dir.path() / "nothing here").string()}).find({}));
}

TEST(WmfText, WithoutFontsThePictureStillDecodes) {
    MetafileWriter w = page();
    w.brush(test::BLUE);  // 1
    w.select(1);
    w.rectangle(300, 300, 350, 350);
    w.textOut(20, 20, "Title");
    w.backgroundColour(test::YELLOW);
    w.extTextOut(20, 100, 0x0002, {20, 100, 200, 150}, "Opaque box");  // ETO_OPAQUE
    test::ScratchDir empty;
    const RasterImage without = draw(w, FontFolders({empty.path().string()}));
    const RasterImage with = draw(w);
    EXPECT_EQ(pixelAt(without, 320, 320), test::BLUE);
    EXPECT_EQ(pixelAt(without, 100, 120), test::YELLOW);  // the box needs no font
    EXPECT_TRUE(inkOf(without, 0, 0, SIDE, 100).none());  // no title
    EXPECT_FALSE(inkOf(with, 0, 0, SIDE, 100).none());
    EXPECT_FALSE(inkOf(with, 20, 100, 200, 150, test::YELLOW).none());
}

TEST(WmfText, AlignmentPlacesTheTextAroundItsReference) {
    // "HHH" at (200, 200): its capitals stand on the baseline, a cap height
    // (0.69 em in Liberation Sans) tall, with a little side bearing; the
    // cell reaches 0.905 em above the baseline and 0.212 em below.
    struct Case {
        int align;
        int minLeft, maxLeft, minRight, maxRight, minTop, maxTop, minBottom, maxBottom;
    } cases[] = {
        {0, 200, 206, 270, 290, 204, 210, 233, 236},    // TA_LEFT | TA_TOP
        {2, 110, 130, 194, 200, 204, 210, 233, 236},    // TA_RIGHT
        {6, 155, 168, 232, 245, 204, 210, 233, 236},    // TA_CENTER
        {24, 200, 206, 270, 290, 168, 174, 198, 200},   // TA_BASELINE
        {8, 200, 206, 270, 290, 160, 166, 189, 192},    // TA_BOTTOM
        {26, 110, 130, 194, 200, 168, 174, 198, 200},   // TA_RIGHT | TA_BASELINE
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.align);
        MetafileWriter w = page();
        w.textAlign(c.align);
        w.textOut(200, 200, "HHH");
        const Ink ink = inkOf(draw(w));
        ASSERT_FALSE(ink.none());
        EXPECT_GE(ink.left, c.minLeft);
        EXPECT_LE(ink.left, c.maxLeft);
        EXPECT_GE(ink.right, c.minRight);
        EXPECT_LE(ink.right, c.maxRight);
        EXPECT_GE(ink.top, c.minTop);
        EXPECT_LE(ink.top, c.maxTop);
        EXPECT_GE(ink.bottom, c.minBottom);
        EXPECT_LE(ink.bottom, c.maxBottom);
    }
}

TEST(WmfText, EscapementTurnsTheTextCounterClockwise) {
    // "HHHH", baseline-aligned at the centre, is about 115 pixels long and
    // 28 tall: it runs from the centre in the escapement's direction, its
    // letters standing on the left of that direction.
    struct Case {
        int escapement;
        int left, top, right, bottom;  // the ink's rectangle, to 4 pixels
    } cases[] = {
        {0, 203, 172, 315, 199},
        {900, 172, 85, 199, 197},
        {1800, 85, 201, 197, 228},
        {2700, 201, 203, 228, 315},
        {-900, 201, 203, 228, 315},
        {4500, 172, 85, 199, 197},  // a turn and a quarter
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.escapement);
        MetafileWriter w = page({.height = -EM, .escapement = c.escapement});
        w.textAlign(24);
        w.textOut(200, 200, "HHHH");
        const Ink ink = inkOf(draw(w));
        ASSERT_FALSE(ink.none());
        EXPECT_NEAR(ink.left, c.left, 4);
        EXPECT_NEAR(ink.top, c.top, 4);
        EXPECT_NEAR(ink.right, c.right, 4);
        EXPECT_NEAR(ink.bottom, c.bottom, 4);
    }
    // At 45 degrees the run climbs to the upper right.
    MetafileWriter w = page({.height = -EM, .escapement = 450});
    w.textAlign(24);
    w.textOut(200, 200, "HHHH");
    const Ink turned = inkOf(draw(w));
    EXPECT_GT(turned.right, 270);
    EXPECT_LT(turned.top, 130);
    EXPECT_TRUE(inkOf(draw(w), 0, 205, 195, SIDE).none());  // nothing below left of the start
}

TEST(WmfText, TheCurrentPositionCarriesOnAlongTheText) {
    // Two strings from the current position draw what one string does:
    // left-aligned the position moves right past each, right-aligned left.
    for (int align : {0, 2, 24}) {
        SCOPED_TRACE(align);
        MetafileWriter once = page();
        once.textAlign(align);
        once.textOut(150, 150, "Ab");
        MetafileWriter twice = page();
        twice.moveTo(150, 150);
        twice.textAlign(align | 1);  // TA_UPDATECP: the coordinates are ignored
        twice.textOut(7, 9, align == 2 ? "b" : "A");
        twice.textOut(7, 9, align == 2 ? "A" : "b");
        const RasterImage a = draw(once), b = draw(twice);
        EXPECT_FALSE(inkOf(a).none());
        EXPECT_EQ(a.pixels, b.pixels);
    }
}

TEST(WmfText, ExtTextOutOptions) {
    const std::string text = "Clipped text";
    auto drawn = [&](int options, std::vector<int> distances = {}) {
        MetafileWriter w = page();
        w.backgroundColour(test::YELLOW);
        w.extTextOut(50, 100, options, {80, 90, 200, 130}, text, distances);
        return draw(w);
    };
    const RasterImage plain = drawn(0), clipped = drawn(0x0004), opaque = drawn(0x0002);

    // ETO_CLIPPED keeps the text inside its rectangle and changes nothing there.
    const Ink outside = inkOf(plain, 0, 0, 80, SIDE);
    ASSERT_FALSE(outside.none());
    EXPECT_FALSE(inkOf(plain, 200, 0, SIDE, SIDE).none());
    EXPECT_TRUE(inkOf(clipped, 0, 0, 80, SIDE).none());
    EXPECT_TRUE(inkOf(clipped, 200, 0, SIDE, SIDE).none());
    for (int y = 90; y < 130; ++y)
        for (int x = 80; x < 200; ++x)
            ASSERT_EQ(pixelAt(clipped, x, y), pixelAt(plain, x, y)) << x << "," << y;

    // ETO_OPAQUE fills the rectangle with the background colour, whatever
    // the background mode, and draws the text over it, unclipped.
    EXPECT_EQ(pixelAt(opaque, 80, 90), test::YELLOW);
    EXPECT_EQ(pixelAt(opaque, 199, 99), test::YELLOW);  // above the text's ink
    EXPECT_EQ(pixelAt(opaque, 200, 99), test::WHITE);
    EXPECT_EQ(pixelAt(opaque, 79, 99), test::WHITE);
    EXPECT_EQ(pixelAt(opaque, 80, 89), test::WHITE);
    EXPECT_FALSE(inkOf(opaque, 80, 90, 200, 130, test::YELLOW).none());
    EXPECT_EQ(inkOf(opaque, 0, 0, 80, SIDE).pixels, outside.pixels);

    // Cell distances place each character: here every cell 25 pixels on,
    // so the space (the 8th) has a cell of its own and the 't' after it
    // starts at 250, where its own advances would have put "te".
    const RasterImage spaced = drawn(0, std::vector<int>(text.size(), 25));
    EXPECT_TRUE(inkOf(spaced, 50 + 25 * 7 + 2, 100, 50 + 25 * 8, 150).none());
    EXPECT_FALSE(inkOf(spaced, 50 + 25 * 8, 100, 50 + 25 * 8 + 12, 150).none());
    EXPECT_FALSE(inkOf(plain, 50 + 25 * 7 + 2, 100, 50 + 25 * 8, 150).none());

    // ETO_GLYPH_INDEX strings hold glyph numbers of another font: not drawn.
    EXPECT_TRUE(inkOf(drawn(0x0010)).none());

    // A writer that keeps the rectangle for other options: the record's size
    // says so, and the string is read after it.
    MetafileWriter w = page();
    w.record(0x0A32, {100, 50, 2, 0x0100, 80, 90, 200, 130, 'O' | ('K' << 8)});
    MetafileWriter same = page();
    same.textOut(50, 100, "OK");
    EXPECT_EQ(draw(w).pixels, draw(same).pixels);
}

TEST(WmfText, BackgroundModeAndColours) {
    auto drawn = [](int mode) {
        MetafileWriter w = page();
        w.brush(test::BLUE);  // 1
        w.select(1);
        w.rectangle(0, 0, SIDE, SIDE);
        w.backgroundMode(mode);
        w.backgroundColour(test::YELLOW);
        w.textColour(test::RED);
        w.textOut(100, 100, "I I");
        return draw(w);
    };
    const RasterImage opaque = drawn(2), transparent = drawn(1);
    // Between the two letters, inside the text's cell.
    EXPECT_EQ(pixelAt(opaque, 120, 120), test::YELLOW);
    EXPECT_EQ(pixelAt(transparent, 120, 120), test::BLUE);
    // Outside the cell the picture is left alone either way.
    EXPECT_EQ(pixelAt(opaque, 100, 95), test::BLUE);
    EXPECT_EQ(pixelAt(opaque, 100, 150), test::BLUE);
    // The stem of the first I is solid text colour.
    const Ink stem = inkOf(transparent, 100, 100, 115, 150, test::BLUE);
    ASSERT_FALSE(stem.none());
    EXPECT_EQ(pixelAt(transparent, int(stem.centreX()), 120), test::RED);
}

TEST(WmfText, FontStyles) {
    auto ink = [](const FontRecord& font, const char* text = "HIH", int x0 = 0, int y0 = 0,
                  int x1 = INT_MAX, int y1 = INT_MAX) {
        MetafileWriter w = page(font);
        w.textAlign(24);
        w.textOut(100, 200, text);
        return inkOf(draw(w), x0, y0, x1, y1);
    };
    const Ink regular = ink({.height = -EM});
    ASSERT_FALSE(regular.none());
    // Bold is heavier, italic leans right: its top stands right of its foot.
    EXPECT_GT(ink({.height = -EM, .weight = 700}).pixels, regular.pixels * 5 / 4);
    const Ink top = ink({.height = -EM, .italic = true}, "I", 0, 172, SIDE, 178);
    const Ink foot = ink({.height = -EM, .italic = true}, "I", 0, 194, SIDE, 200);
    EXPECT_GT(top.centreX(), foot.centreX() + 3);
    // Underline: a solid row below the baseline, across the whole text.
    const Ink under = ink({.height = -EM, .underline = true}, "HIH", 0, 201, SIDE, 210);
    EXPECT_LE(under.left, 100);
    EXPECT_GE(under.right, regular.right);
    EXPECT_TRUE(ink({.height = -EM}, "HIH", 0, 201, SIDE, 210).none());
    // Strike-out: a band a quarter em up, across the gap between the H's
    // stems below its bar.
    EXPECT_TRUE(ink({.height = -EM}, "H", 108, 188, 120, 200).none());
    const Ink struck = ink({.height = -EM, .strikeOut = true}, "H", 108, 188, 120, 200);
    EXPECT_EQ(struck.left, 108);
    EXPECT_EQ(struck.right, 119);
    EXPECT_NEAR(struck.top, 190, 1);
    // A positive height is the cell's: the letters come out smaller by the
    // cell's share of the em (2048 / 2288 for Liberation Sans).
    const Ink em100 = ink({.height = -100}, "H");
    const Ink cell100 = ink({.height = 100}, "H");
    const double ratio = double(cell100.bottom - cell100.top + 1) / (em100.bottom - em100.top + 1);
    EXPECT_NEAR(ratio, 2048.0 / 2288.0, 0.03);
    // A width narrows the letters; the face name changes them.
    EXPECT_LT(ink({.height = -EM, .width = 8}).right - 100, (regular.right - 100) * 3 / 4);
    EXPECT_NE(ink({.height = -EM, .face = "Courier New"}).pixels, regular.pixels);
    // Character extra spacing pushes the letters apart.
    MetafileWriter spread = page();
    spread.textAlign(24);
    spread.record(0x0108, {20});  // SETTEXTCHAREXTRA
    spread.textOut(100, 200, "HIH");
    EXPECT_NEAR(inkOf(draw(spread)).right, regular.right + 40, 1);
}

TEST(WmfText, CodePages) {
    struct Case {
        uint8_t charSet;
        uint8_t byte;
        char32_t expected;  // 0: the set is not drawn
    } cases[] = {
        {0, 'A', U'A'},     {0, 0x80, 0x20AC},  {0, 0xE9, 0x00E9},  {1, 0x93, 0x201C},
        {204, 0xC0, 0x0410}, {204, 0xFF, 0x044F}, {238, 0x8A, 0x0160}, {161, 0xC1, 0x0391},
        {162, 0xF0, 0x011F}, {186, 0xC0, 0x0104}, {255, 0x80, 0x00C7}, {77, 0x80, 0x00C4},
        {99, 0x80, 0x20AC},  // an unknown set reads as Western
        {2, 'A', 0},         {128, 'A', 0},       {129, 'A', 0},       {134, 'A', 0},
        {136, 'A', 0},       {177, 'A', 0},       {178, 'A', 0},       {222, 'A', 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.charSet));
        std::u32string out = U"stale";
        const uint8_t bytes[] = {c.byte};
        EXPECT_EQ(decodeCodePage(c.charSet, bytes, out), c.expected != 0);
        EXPECT_EQ(out, c.expected != 0 ? std::u32string(1, c.expected) : std::u32string());
    }
    // Cyrillic text draws; symbol-font text does not, whatever set it names.
    struct Font {
        int charSet;
        const char* face;
        bool drawn;
    } fonts[] = {{204, "Arial", true}, {2, "Arial", false}, {0, "Wingdings", false},
                 {0, "symbol", false}, {0, "Wingdings 3", false}, {0, "Symbolic Sans", true},
                 {0, "Tahoma", true}};
    for (const Font& f : fonts) {
        MetafileWriter w = page({.height = -EM, .charSet = f.charSet, .face = f.face});
        w.textOut(100, 100, "\xCF\xF0\xE8");
        EXPECT_EQ(inkOf(draw(w)).none(), !f.drawn) << f.face << " " << f.charSet;
    }
}

TEST(WmfText, HostileTextRecordsAreHarmless) {
    struct Case {
        const char* what;
        uint16_t function;
        std::vector<int> params;
    } cases[] = {
        {"TextOut longer than its record", 0x0521, {200, 'A' | ('B' << 8), 10, 10}},
        {"TextOut of negative length", 0x0521, {-4, 10, 10}},
        {"ExtTextOut longer than its record", 0x0A32, {10, 10, 300, 0, 'A'}},
        {"ExtTextOut without its rectangle", 0x0A32, {10, 10, 2, 0x0006, 1}},
        {"ExtTextOut with too few distances", 0x0A32, {10, 10, 4, 0, 'A' | ('B' << 8), 'C', 30}},
        {"ExtTextOut of negative length", 0x0A32, {10, 10, -1, 0}},
        {"ExtTextOut with an upside-down clip", 0x0A32, {10, 10, 1, 4, 300, 300, 0, 0, 'A'}},
        {"a font record too short", 0x02FB, {-20, 0, 0}},
        {"a font of the largest height", 0x02FB, {-32768, 32767, 12345, 0, 32767, 0x0101, 0x0101, 0, 0}},
        {"a font of the largest cell", 0x02FB, {32767, -32768, -32768, 0, -5, 0, 0, 0, 0}},
        {"a face name without its end", 0x02FB,
         {-20, 0, 0, 0, 400, 0, 0, 0, 0, 0x4141, 0x4141, 0x4141, 0x4141, 0x4141, 0x4141, 0x4141,
          0x4141, 0x4141, 0x4141, 0x4141, 0x4141, 0x4141, 0x4141, 0x4141, 0x4141, 0x4141, 0x4141}},
        {"an alignment of every flag", 0x012E, {0xFFFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MetafileWriter w = page();
        w.record(c.function, c.params);
        w.select(1);  // the font, if the record made one
        w.textOut(-30000, 30000, "far away");
        w.textOut(200, 200, "Text");
        w.extTextOut(200, 300, 0x0004, {-32768, -32768, 32767, 32767}, "Clip all", {-300, 300});
        const RasterImage image = draw(w);
        EXPECT_EQ(image.width, uint32_t(SIDE));
    }
}

TEST(WmfText, TextWorkIsBounded) {
    // Thousands of long strings in letters larger than the picture.
    // The middle I of each line stands over the whole picture.
    MetafileWriter w = page({.height = -32000});
    w.textAlign(6 | 24);  // TA_CENTER | TA_BASELINE
    const std::string line(2001, 'I');
    for (int i = 0; i < 3000; ++i) w.textOut(SIDE / 2, 2000, line);
    const auto start = std::chrono::steady_clock::now();
    const RasterImage image = draw(w);
    EXPECT_LT(std::chrono::steady_clock::now() - start, test::timeLimit(std::chrono::seconds(3)));
    const Ink ink = inkOf(image);
    EXPECT_EQ(ink.top, 0);
    EXPECT_EQ(ink.bottom, SIDE - 1);
    EXPECT_GT(ink.pixels, size_t(SIDE) * SIDE * 3 / 4);
}

}  // namespace
}  // namespace picarta
