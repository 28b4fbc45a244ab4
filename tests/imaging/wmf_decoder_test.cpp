#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "decoders.h"
#include "image_fixtures.h"
#include "metafile_writer.h"
#include "picture.h"
#include "test_support.h"

namespace picarta {
namespace {

using Bytes = std::vector<uint8_t>;
using test::BLACK, test::BLUE, test::GREEN, test::RED, test::WHITE, test::YELLOW;
using test::MetafileWriter, test::Rendered, test::Rgb, test::render;

// A DIB in one of the forms a blit meets: `rows` top row first, the index
// of each colour in `table` (up to 8 bits) or the colour itself.
struct DibForm {
    uint32_t headerSize = 40;  // 12: core header, 3-byte table entries; 16: OS/2 2.x, cut short
    int bits = 8;
    bool topDown = false;
    uint32_t compression = 0;
    uint32_t coloursUsed = 0;  // 0: the table's size
    size_t cut = 0;            // bytes left off the end
};

Bytes dibOf(const DibForm& form, const std::vector<std::vector<Rgb>>& rows,
            const std::vector<Rgb>& table) {
    const int width = int(rows[0].size()), height = int(rows.size());
    Bytes out;
    auto put = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
    };
    const uint32_t storedHeight = form.topDown ? uint32_t(-height) : uint32_t(height);
    if (form.headerSize == 12) {
        put(12, 4), put(uint32_t(width), 2), put(uint32_t(height), 2), put(1, 2),
            put(uint32_t(form.bits), 2);
    } else {
        put(form.headerSize, 4), put(uint32_t(width), 4), put(storedHeight, 4), put(1, 2),
            put(uint32_t(form.bits), 2);
        if (form.headerSize >= 40) {
            put(form.compression, 4), put(0, 4), put(0, 4), put(0, 4);
            put(form.coloursUsed != 0 ? form.coloursUsed : uint32_t(table.size()), 4), put(0, 4);
        }
    }
    if (form.bits <= 8) {
        // A core header gives no count: its table has an entry for every index.
        std::vector<Rgb> entries = table;
        if (form.headerSize == 12) entries.resize(size_t(1) << form.bits, BLACK);
        for (const Rgb& c : entries) {
            put(c.b, 1), put(c.g, 1), put(c.r, 1);
            if (form.headerSize != 12) put(0, 1);
        }
    }
    const size_t stride = (size_t(width) * form.bits + 31) / 32 * 4;
    for (int i = 0; i < height; ++i) {
        const std::vector<Rgb>& row = rows[size_t(form.topDown ? i : height - 1 - i)];
        Bytes line(stride, 0);
        for (int x = 0; x < width; ++x) {
            const Rgb& c = row[size_t(x)];
            if (form.bits == 16) {
                const uint32_t v = uint32_t(c.r >> 3) << 10 | uint32_t(c.g >> 3) << 5 | (c.b >> 3);
                line[2 * x] = uint8_t(v), line[2 * x + 1] = uint8_t(v >> 8);
            } else if (form.bits >= 24) {
                const size_t at = size_t(x) * size_t(form.bits / 8);
                line[at] = c.b, line[at + 1] = c.g, line[at + 2] = c.r;
            } else {
                const int index = int(std::find(table.begin(), table.end(), c) - table.begin());
                line[size_t(x * form.bits / 8)] |=
                    uint8_t(index << (8 - form.bits - (x * form.bits) % 8));
            }
        }
        out.insert(out.end(), line.begin(), line.end());
    }
    out.resize(out.size() - form.cut);
    return out;
}

// Rectangle, ellipse, polygon, line and a DIB: drawn records in logical units
// of ten per pixel.
MetafileWriter sceneOfShapes() {
    MetafileWriter w;
    w.record(0x020B, {0, 0});      // SetWindowOrg y x
    w.record(0x020C, {640, 960});  // SetWindowExt y x
    w.pen(BLACK, 0, 5);  // null pen: shapes without outline
    w.select(0);
    w.brush(RED);
    w.select(1);
    w.record(0x041B, {200, 300, 100, 100});  // Rectangle bottom right top left
    w.brush(BLUE);
    w.select(2);
    w.record(0x0418, {300, 600, 100, 400});  // Ellipse
    w.brush(GREEN);
    w.select(3);
    w.record(0x0324, {3, 100, 400, 300, 400, 200, 600});  // Polygon
    w.record(0x0521, {5, 'H' | ('i' << 8), '!', 10, 10});  // TextOut cut short: skipped
    w.pen(BLACK, 0);
    w.select(4);
    w.record(0x0214, {50, 700});   // MoveTo y x
    w.record(0x0213, {600, 700});  // LineTo y x
    const Bytes dib = dibOf({.bits = 24}, {{RED, GREEN}, {BLUE, YELLOW}}, {});
    // StretchDIB: rop, usage, srcH, srcW, ySrc, xSrc, dstH, dstW, yDst, xDst
    w.recordWithBytes(0x0F43, {0x0020, 0x00CC, 0, 2, 2, 0, 0, 100, 100, 400, 800}, dib);
    return w;
}

void expectShapes(const Rendered& r) {
    EXPECT_EQ(r.at(0, 0), WHITE);
    EXPECT_EQ(r.at(95, 63), WHITE);
    EXPECT_EQ(r.at(10, 10), RED);   // rectangle 10..29 x 10..19
    EXPECT_EQ(r.at(29, 19), RED);
    EXPECT_EQ(r.at(30, 19), WHITE);
    EXPECT_EQ(r.at(29, 20), WHITE);
    EXPECT_EQ(r.at(50, 20), BLUE);  // ellipse centred at (50, 20), radius 10
    EXPECT_EQ(r.at(41, 20), BLUE);
    EXPECT_EQ(r.at(42, 12), WHITE);  // its bounding box corner
    EXPECT_EQ(r.at(20, 45), GREEN);  // triangle (10,40) (30,40) (20,60)
    EXPECT_EQ(r.at(12, 55), WHITE);
    EXPECT_EQ(r.at(70, 30), BLACK);  // the vertical line at x = 70
    EXPECT_EQ(r.at(71, 30), WHITE);
    EXPECT_EQ(r.at(82, 42), RED);  // the DIB at 80..89 x 40..49, top row red, green
    EXPECT_EQ(r.at(87, 42), GREEN);
    EXPECT_EQ(r.at(82, 47), BLUE);
    EXPECT_EQ(r.at(87, 47), YELLOW);
    EXPECT_EQ(r.at(90, 47), WHITE);
}

TEST(WmfDecoder, PlaceableFileIsDrawnAtNinetySixDpi) {
    // 960 x 640 units at 960 units per inch: one inch by two thirds, 96 x 64 pixels.
    Rendered r = render(sceneOfShapes().placeable(0, 0, 960, 640, 960));
    ASSERT_TRUE(r.ok) << r.picture.lastError();
    EXPECT_EQ(r.picture.GetType(), FORMAT_WMF);
    ASSERT_EQ(r.picture.GetWidth(), 96u);
    ASSERT_EQ(r.picture.GetHeight(), 64u);
    EXPECT_EQ(r.picture.GetBpp(), 24u);
    expectShapes(r);
}

TEST(WmfDecoder, PlainFileTakesItsWindowExtent) {
    // A plain file is one pixel per unit up to 1024 on the longer side: the
    // scene comes out at ten times the placeable file's size.
    const Bytes plain = sceneOfShapes().plain();
    Rendered r = render(plain);
    ASSERT_TRUE(r.ok) << r.picture.lastError();
    ASSERT_EQ(r.picture.GetWidth(), 960u);
    ASSERT_EQ(r.picture.GetHeight(), 640u);
    EXPECT_EQ(r.at(150, 150), RED);
    EXPECT_EQ(r.at(500, 200), BLUE);
    EXPECT_EQ(r.at(700, 300), BLACK);
    EXPECT_EQ(r.at(701, 300), WHITE);
    EXPECT_EQ(r.at(820, 420), RED);
    EXPECT_EQ(r.at(880, 480), YELLOW);
}

TEST(WmfDecoder, PlainFileSizeRules) {
    struct Case {
        int extentX, extentY;  // 0: no SetWindowExt record
        uint32_t width, height;
    } cases[] = {{300, 200, 300, 200}, {4000, 2000, 1024, 512}, {-500, 3000, 171, 1024},
                 {0, 0, 640, 480}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extentX);
        MetafileWriter w;
        if (c.extentX != 0) w.record(0x020C, {c.extentY, c.extentX});
        w.brush(RED);
        w.select(0);
        w.record(0x041B, {20, 20, 0, 0});
        Rendered r = render(w.plain());
        ASSERT_TRUE(r.ok) << r.picture.lastError();
        EXPECT_EQ(r.picture.GetWidth(), c.width);
        EXPECT_EQ(r.picture.GetHeight(), c.height);
    }
}

TEST(WmfDecoder, FillModesAndSavedStates) {
    // Two nested squares drawn the same way round: even-odd leaves a hole,
    // winding fills it.
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        MetafileWriter w;
        w.record(0x020C, {40, 40});
        w.pen(BLACK, 0, 5);
        w.select(0);
        w.brush(BLUE);
        w.select(1);
        w.record(0x0106, {mode});
        w.record(0x0538, {2, 4, 4, 0, 0, 40, 0, 40, 40, 0, 40, 10, 10, 30, 10, 30, 30, 10, 30});
        Rendered r = render(w.plain());
        ASSERT_TRUE(r.ok) << r.picture.lastError();
        EXPECT_EQ(r.at(5, 5), BLUE);
        EXPECT_EQ(r.at(20, 20), mode == 2 ? BLUE : WHITE);
    }

    MetafileWriter w;
    w.record(0x020C, {10, 10});
    w.brush(RED);
    w.select(0);
    w.record(0x001E, {});  // SaveDC
    w.brush(BLUE);
    w.select(1);
    w.record(0x0127, {-1});  // RestoreDC: red again
    w.record(0x01F0, {0});   // DeleteObject: the selected brush stays in use
    w.record(0x041B, {10, 10, 0, 0});
    Rendered r = render(w.plain());
    ASSERT_TRUE(r.ok) << r.picture.lastError();
    EXPECT_EQ(r.at(5, 5), RED);
}

TEST(WmfDecoder, WidePenRoundRectAndSetPixel) {
    MetafileWriter w;
    w.record(0x020C, {100, 100});
    w.pen(GREEN, 6);
    w.select(0);
    w.brush(YELLOW);
    w.select(1);
    w.record(0x061C, {40, 40, 90, 90, 10, 10});  // RoundRect h w bottom right top left
    w.record(0x041F, {RED.r | (RED.g << 8), RED.b, 2, 3});  // SetPixel colour y x
    Rendered r = render(w.plain());
    ASSERT_TRUE(r.ok) << r.picture.lastError();
    EXPECT_EQ(r.at(50, 50), YELLOW);
    EXPECT_EQ(r.at(50, 11), GREEN);  // top edge, 6 pixels wide around y = 10
    EXPECT_EQ(r.at(11, 11), WHITE);  // the rounded corner is cut
    EXPECT_EQ(r.at(3, 2), RED);
}

TEST(WmfDecoder, DibDepthsAndBlitRecords) {
    const std::vector<std::vector<Rgb>> rows = {{RED, GREEN, BLUE, YELLOW},
                                                {YELLOW, BLUE, GREEN, RED}};
    const std::vector<Rgb> table = {RED, GREEN, BLUE, YELLOW};
    struct Case {
        int bits;
        uint16_t function;
    } cases[] = {{1, 0x0F43}, {4, 0x0F43}, {8, 0x0B41}, {24, 0x0940}, {8, 0x0D33}, {4, 0x0D33}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        SCOPED_TRACE(c.function);
        std::vector<std::vector<Rgb>> picture = rows;
        std::vector<Rgb> colours = table;
        if (c.bits == 1) {  // two colours only
            colours = {BLACK, YELLOW};
            for (auto& row : picture)
                for (Rgb& px : row) px = (px == RED || px == BLUE) ? BLACK : YELLOW;
        }
        const Bytes dib =
            dibOf({.bits = c.bits}, picture, c.bits == 24 ? std::vector<Rgb>{} : colours);
        MetafileWriter w;
        w.record(0x020C, {4, 8});
        if (c.function == 0x0F43)
            w.recordWithBytes(c.function, {0x0020, 0x00CC, 0, 2, 4, 0, 0, 2, 4, 1, 2}, dib);
        else if (c.function == 0x0B41)
            w.recordWithBytes(c.function, {0x0020, 0x00CC, 2, 4, 0, 0, 2, 4, 1, 2}, dib);
        else if (c.function == 0x0940)
            w.recordWithBytes(c.function, {0x0020, 0x00CC, 0, 0, 2, 4, 1, 2}, dib);
        else  // SetDIBitsToDevice: usage, scans, start, yDib, xDib, h, w, y, x
            w.recordWithBytes(c.function, {0, 2, 0, 0, 0, 2, 4, 1, 2}, dib);
        Rendered r = render(w.plain());
        ASSERT_TRUE(r.ok) << r.picture.lastError();
        ASSERT_EQ(r.picture.GetWidth(), 8u);
        for (uint32_t y = 0; y < 4; ++y) {
            for (uint32_t x = 0; x < 8; ++x) {
                const bool inside = x >= 2 && x < 6 && y >= 1 && y < 3;
                EXPECT_EQ(r.at(x, y), inside ? picture[y - 1][x - 2] : WHITE) << x << "," << y;
            }
        }
    }
}

// The DIBs a blit draws and the ones it leaves out, whole: only RGB colour
// tables, no compression, core or Windows headers, 1, 4, 8, 16, 24 or 32
// bits, at most 256 colours, and every row there with its padding.
TEST(WmfDecoder, DibBlitsDrawOnlyTheDibsTheyTake) {
    // Three pixels across: every row is padded.
    const std::vector<std::vector<Rgb>> rows = {{RED, GREEN, BLUE}, {YELLOW, BLUE, RED}};
    const std::vector<Rgb> table = {RED, GREEN, BLUE, YELLOW};
    struct Case {
        const char* name;
        DibForm form;
        uint16_t usage;
        bool drawn;
    } cases[] = {
        {"8_bits", {}, 0, true},
        {"4_bits_top_down", {.bits = 4, .topDown = true}, 0, true},
        {"core_header", {.headerSize = 12}, 0, true},
        {"16_bits", {.bits = 16}, 0, true},
        {"32_bits", {.bits = 32}, 0, true},
        {"palette_indexes", {}, 1, false},
        {"run_length_encoded", {.compression = 1}, 0, false},
        {"2_bits", {.bits = 2}, 0, false},
        {"over_256_colours", {.coloursUsed = 300}, 0, false},
        {"os2_header", {.headerSize = 16}, 0, false},
        // Two bytes: a record holds whole words, so one would come back.
        {"last_padding_missing", {.bits = 24, .cut = 2}, 0, false},
    };
    // Sixteen bits keep each channel's top five, repeated below them.
    auto fiveBits = [](Rgb c) {
        auto widen = [](uint8_t v) { return uint8_t((v & 0xF8) | (v >> 5)); };
        return Rgb{widen(c.r), widen(c.g), widen(c.b)};
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MetafileWriter w;
        w.record(0x020C, {4, 8});
        // StretchDIB: rop, usage, srcH, srcW, ySrc, xSrc, dstH, dstW, yDst, xDst
        w.recordWithBytes(0x0F43, {0x0020, 0x00CC, c.usage, 2, 3, 0, 0, 2, 3, 1, 2},
                          dibOf(c.form, rows, table));
        Rendered r = render(w.plain());
        ASSERT_TRUE(r.ok) << r.picture.lastError();
        for (uint32_t y = 0; y < 4; ++y) {
            for (uint32_t x = 0; x < 8; ++x) {
                Rgb expected = WHITE;
                if (c.drawn && x >= 2 && x < 5 && y >= 1 && y < 3) {
                    expected = rows[y - 1][x - 2];
                    if (c.form.bits == 16) expected = fiveBits(expected);
                }
                EXPECT_EQ(r.at(x, y), expected) << x << "," << y;
            }
        }
    }
}

TEST(WmfDecoder, UnknownAndUndrawableRecordsAreSkipped) {
    MetafileWriter w;
    w.record(0x020C, {10, 10});
    w.record(0x02FB, {12, 0, 0, 0, 400, 0, 0, 0, 0});  // CreateFontIndirect: takes slot 0
    w.brush(BLUE);                                    // slot 1
    w.record(0x7777, {1, 2, 3});                       // unknown
    w.record(0x0626, {1, 2});                          // Escape
    w.record(0x0324, {200});                           // Polygon claiming 200 points, holding none
    w.record(0x0F43, {0, 0, 0, 1, 1});                 // StretchDIB without its DIB
    w.select(1);
    w.record(0x041B, {10, 10, 0, 0});
    Rendered r = render(w.plain());
    ASSERT_TRUE(r.ok) << r.picture.lastError();
    EXPECT_EQ(r.at(5, 5), BLUE);
}

TEST(WmfDecoder, NewObjectsTakeTheLowestFreeSlot) {
    MetafileWriter w;
    w.record(0x020C, {10, 10});
    w.brush(RED);    // 0
    w.brush(GREEN);  // 1
    w.brush(BLUE);   // 2
    w.record(0x01F0, {1});
    w.record(0x01F0, {0});
    w.brush(YELLOW);  // 0 again
    w.select(0);
    w.record(0x041B, {10, 5, 0, 0});
    w.select(2);
    w.record(0x041B, {10, 10, 0, 5});
    Rendered r = render(w.plain(3));
    ASSERT_TRUE(r.ok) << r.picture.lastError();
    EXPECT_EQ(r.at(2, 5), YELLOW);
    EXPECT_EQ(r.at(7, 5), BLUE);
}

TEST(WmfDecoder, AFullObjectTableStaysFast) {
    MetafileWriter w;
    w.record(0x020C, {10, 10});
    for (int i = 0; i < 65535; ++i) w.brush(RED);
    for (int i = 0; i < 40000; ++i) {
        w.record(0x01F0, {0});
        w.brush(BLUE);
        w.brush(GREEN);  // no slot left: dropped
    }
    w.select(0);
    w.record(0x041B, {10, 10, 0, 0});
    const auto start = std::chrono::steady_clock::now();
    Rendered r = render(w.plain(65535));
    EXPECT_LT(std::chrono::steady_clock::now() - start, test::timeLimit(std::chrono::seconds(1)));
    ASSERT_TRUE(r.ok) << r.picture.lastError();
    EXPECT_EQ(r.at(5, 5), BLUE);
}

TEST(WmfDecoder, MalformedFilesAreRefused) {
    MetafileWriter w;
    w.record(0x020C, {10, 10});
    w.record(0x041B, {10, 10, 0, 0});
    const Bytes good = w.plain();
    const Bytes goodPlaceable = w.placeable(0, 0, 100, 100, 100);

    std::vector<std::pair<const char*, Bytes>> cases;
    Bytes zeroRecord = good;
    // The plain header is 18 bytes long, so bytes 18 to 21 are the size of the first record. A
    // size of zero would never move a reader forward.
    zeroRecord[18] = zeroRecord[19] = zeroRecord[20] = zeroRecord[21] = 0;
    cases.push_back({"record of zero words", zeroRecord});
    Bytes pastEnd = good;
    // Makes the first record 255 words long in a file of 24.
    pastEnd[18] = 0xFF;
    cases.push_back({"record past the end", pastEnd});
    // The EOF record is the last 6 bytes.
    cases.push_back({"no EOF", Bytes(good.begin(), good.end() - 6)});
    Bytes badInner = goodPlaceable;
    // The plain header starts after the 22 placeable bytes, and its second word is its own length,
    // normally 9.
    badInner[22 + 2] = 7;  // header size
    cases.push_back({"placeable with a bad header", badInner});
    Bytes noInch = goodPlaceable;
    // Units per inch follow the 4-byte key, a 2-byte field and the four 2-byte coordinates.
    noInch[14] = noInch[15] = 0;
    cases.push_back({"placeable without units per inch", noInch});
    // 65535 units at one per inch would be 6,291,360 pixels a side at 96 dpi.
    cases.push_back({"placeable over the limit", w.placeable(-32768, -32768, 32767, 32767, 1)});
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        RasterImage image;
        std::string error;
        EXPECT_FALSE(decodeWmf(bytes, image, error));
        // Unlike data of another format, a damaged metafile has to come with a message.
        EXPECT_FALSE(error.empty());
    }

    // Every proper prefix of both files must be refused, from the empty one up to a single missing
    // byte. Only the refusal is checked here, since the shortest cuts need not look like a
    // metafile at all.
    for (const Bytes* file : {&good, &goodPlaceable}) {
        for (size_t length = 0; length < file->size(); ++length) {
            RasterImage image;
            std::string error;
            EXPECT_FALSE(decodeWmf(std::span(file->data(), length), image, error)) << length;
        }
    }
}

TEST(WmfDecoder, DrawingWorkIsBounded) {
    MetafileWriter w;
    w.record(0x020C, {1000, 1000});
    w.brush(RED);
    w.select(0);
    for (int i = 0; i < 30000; ++i) w.record(0x0418, {1000, 1000, 0, 0});  // full-size ellipses
    const auto start = std::chrono::steady_clock::now();
    Rendered r = render(w.plain());
    EXPECT_LT(std::chrono::steady_clock::now() - start, test::timeLimit(std::chrono::seconds(2)));
    ASSERT_TRUE(r.ok) << r.picture.lastError();
    EXPECT_EQ(r.at(500, 500), RED);
}

TEST(WmfDecoder, ArcsPiesAndChordsTurnCounterClockwise) {
    // A circle of radius 50 at (50, 50); the radials point at its right
    // (100, 50), top (50, 0), left (0, 50) and bottom (50, 100). Samples in
    // the upper right, upper left, lower left and lower right quarters, and
    // on the circle itself at 45 degrees up and right.
    constexpr uint16_t ARC = 0x0817, PIE = 0x081A, CHORD = 0x0830;
    struct Case {
        const char* what;
        uint16_t function;
        int xStart, yStart, xEnd, yEnd;
        bool upperRight, upperLeft, lowerLeft, lowerRight;
    } cases[] = {
        {"pie, right to top", PIE, 100, 50, 50, 0, true, false, false, false},
        {"pie, top to right", PIE, 50, 0, 100, 50, false, true, true, true},
        {"pie, radials far out", PIE, 300, 50, 50, -900, true, false, false, false},
        {"pie, one radial", PIE, 100, 50, 100, 50, true, true, true, true},
        {"chord, right to left", CHORD, 100, 50, 0, 50, true, true, false, false},
        {"chord, left to right", CHORD, 0, 50, 100, 50, false, false, true, true},
        {"chord, bottom to top", CHORD, 50, 100, 50, 0, true, false, false, true},
        {"arc, right to top", ARC, 100, 50, 50, 0, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MetafileWriter w;
        w.windowExtent(100, 100);
        w.pen(BLUE, 0);
        w.select(0);
        w.brush(RED);
        w.select(1);
        w.arcFigure(c.function, 0, 0, 100, 100, c.xStart, c.yStart, c.xEnd, c.yEnd);
        Rendered r = render(w.plain());
        ASSERT_TRUE(r.ok) << r.picture.lastError();
        EXPECT_EQ(r.at(70, 30) == RED, c.upperRight);
        EXPECT_EQ(r.at(30, 30) == RED, c.upperLeft);
        EXPECT_EQ(r.at(30, 70) == RED, c.lowerLeft);
        EXPECT_EQ(r.at(70, 70) == RED, c.lowerRight);
        // The outline passes 45 degrees up and right only when the figure does.
        const bool outlined = r.at(85, 14) == BLUE || r.at(85, 15) == BLUE ||
                              r.at(86, 14) == BLUE || r.at(84, 15) == BLUE;
        EXPECT_EQ(outlined, c.function == ARC || c.upperRight);
        EXPECT_EQ(r.at(14, 85) == BLUE || r.at(15, 85) == BLUE || r.at(14, 86) == BLUE,
                  c.lowerLeft);
    }
}

TEST(WmfDecoder, HatchedBrushesDrawTheirLines) {
    // 8 x 8 cells from the picture's corner: horizontal lines on rows 0, 8,
    // ...; vertical on columns 0, 8, ...; "\" where x - y is a multiple of
    // 8; "/" where x + y + 1 is.
    struct Case {
        int style;
        std::vector<std::pair<int, int>> lines, gaps;
    } cases[] = {
        {0, {{3, 8}, {20, 16}}, {{3, 9}, {8, 12}}},
        {1, {{8, 3}, {16, 20}}, {{9, 3}, {12, 8}}},
        {2, {{10, 10}, {13, 5}}, {{10, 11}, {10, 13}}},
        {3, {{10, 13}, {2, 13}}, {{10, 10}, {10, 12}}},
        {4, {{8, 3}, {3, 8}}, {{3, 3}, {10, 10}}},
        {5, {{10, 10}, {10, 13}}, {{10, 11}, {8, 3}}},
    };
    const Rgb CYAN{0, 200, 200};
    for (const Case& c : cases) {
        for (int mode : {1, 2}) {  // transparent, opaque
            SCOPED_TRACE(c.style);
            SCOPED_TRACE(mode);
            MetafileWriter w;
            w.windowExtent(32, 32);
            w.pen(BLACK, 0, 5);
            w.select(0);
            w.brush(YELLOW);
            w.select(1);
            w.rectangle(0, 0, 32, 32);
            w.brush(BLUE, 2, c.style);
            w.select(2);
            w.backgroundMode(mode);
            w.backgroundColour(CYAN);
            w.rectangle(0, 0, 32, 32);
            Rendered r = render(w.plain());
            ASSERT_TRUE(r.ok) << r.picture.lastError();
            for (auto [x, y] : c.lines) EXPECT_EQ(r.at(x, y), BLUE) << x << "," << y;
            for (auto [x, y] : c.gaps) EXPECT_EQ(r.at(x, y), mode == 2 ? CYAN : YELLOW) << x << "," << y;
        }
    }
    // A hatch style past the six is a solid brush, as a PatBlt shows.
    MetafileWriter w;
    w.windowExtent(16, 16);
    w.brush(GREEN, 2, 6);
    w.select(0);
    w.record(0x061D, {0x0021, 0x00F0, 16, 16, 0, 0});  // PatBlt rop(2) h w y x
    Rendered r = render(w.plain());
    ASSERT_TRUE(r.ok) << r.picture.lastError();
    EXPECT_EQ(r.at(3, 3), GREEN);
    EXPECT_EQ(r.at(15, 15), GREEN);
}

TEST(WmfDecoder, LinesLeaveNoGaps) {
    // A thin line covers one pixel in every column (or row) it crosses, and
    // a wide pen's curve has no holes at its joints.
    struct Case {
        int x0, y0, x1, y1;
        size_t pixels;
    } cases[] = {{10, 5, 350, 5, 341}, {7, 3, 7, 190, 188}, {0, 0, 199, 199, 200}, {300, 10, 20, 150, 281}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x1);
        MetafileWriter w;
        w.windowExtent(360, 200);
        w.pen(BLUE, 0);
        w.select(0);
        w.moveTo(c.x0, c.y0);
        w.lineTo(c.x1, c.y1);
        Rendered r = render(w.plain());
        ASSERT_TRUE(r.ok) << r.picture.lastError();
        size_t pixels = 0;
        for (uint32_t y = 0; y < 200; ++y)
            for (uint32_t x = 0; x < 360; ++x) pixels += r.at(x, y) == BLUE;
        EXPECT_EQ(pixels, c.pixels);
    }

    MetafileWriter w;
    w.windowExtent(200, 200);
    w.pen(BLUE, 6);
    w.select(0);
    w.arcFigure(0x0817, 20, 20, 180, 180, 20, 100, 180, 100);  // the lower half
    Rendered r = render(w.plain());
    ASSERT_TRUE(r.ok) << r.picture.lastError();
    for (int degrees = 181; degrees < 360; ++degrees) {
        const double a = degrees * 3.14159265358979 / 180;
        for (double out : {-2.0, 0.0, 2.0}) {
            const double radius = 80 + out;
            const uint32_t x = uint32_t(std::lround(100 + radius * std::cos(a) - 0.5));
            const uint32_t y = uint32_t(std::lround(100 - radius * std::sin(a) - 0.5));
            EXPECT_EQ(r.at(x, y), BLUE) << degrees << " degrees, " << out;
        }
    }
}

TEST(WmfDecoder, APortraitPageOfTextComesOutPortrait) {
    // A letter-size page in twips, as word processors write it, holding a
    // title and nothing else.
    MetafileWriter w;
    w.record(0x0103, {8});  // MM_ANISOTROPIC
    w.record(0x020B, {0, 0});
    w.windowExtent(12240, 15840);
    w.font({.height = -480, .weight = 700, .face = "Times New Roman"});
    w.select(0);
    w.backgroundMode(1);
    w.textOut(1440, 1440, "A title");
    Rendered r = render(w.plain());
    ASSERT_TRUE(r.ok) << r.picture.lastError();
    EXPECT_EQ(r.picture.GetWidth(), 791u);
    EXPECT_EQ(r.picture.GetHeight(), 1024u);
    // The title: about 31 pixels to the em, an inch (93 pixels) in and down.
    uint32_t top = 1024, left = 791, bottom = 0;
    for (uint32_t y = 0; y < 1024; ++y)
        for (uint32_t x = 0; x < 791; ++x)
            if (r.at(x, y) != WHITE) top = std::min(top, y), left = std::min(left, x), bottom = y;
    EXPECT_NEAR(left, 93, 3);
    EXPECT_NEAR(top, 93 + 7, 5);
    EXPECT_NEAR(bottom, 93 + 31, 5);
}

TEST(WmfDecoder, OtherDataIsNotClaimed) {
    // The third sample begins with the same two words as withHeader() writes, but has version
    // 0x0200 and zero sizes, so a matching start alone must not be enough.
    const std::vector<Bytes> others = {
        {}, Bytes(18, 0), {1, 0, 9, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    test::expectNotClaimed(decodeWmf, others);
}

}  // namespace
}  // namespace picarta
