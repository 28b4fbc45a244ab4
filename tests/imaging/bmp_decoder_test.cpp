/*
 * Builds BMP files in memory and compares the decoded raster, palette, alpha and resolution with
 * values worked out by hand. Most tests fill a BmpFixture, makeBmp lays it out as a file, and load
 * runs that through Picture and expects success. Files that must be refused go straight to
 * decodeBmp, so that the exact reason can be compared. Embedded JPEG and PNG streams get a header
 * written in the test and are checked against a direct decode. The last test takes ImageMagick as
 * the reference and is skipped where the tool is missing.
 */
#include <gtest/gtest.h>

#include <array>

#include "decoders.h"
#include "own_decoder_fixtures.h"
#include "picture.h"
#include "test_support.h"

namespace picarta {
namespace {

using test::Bytes;

// The defaults describe a 5 x 3 24-bit header, but pixels starts empty and has to be filled with
// rows already packed in stored order. Nothing is checked for consistency, so a test can change
// one field and get a broken file.
struct BmpFixture {
    uint32_t headerSize = 40;
    int32_t width = 5;
    int32_t height = 3;  // negative: rows stored top first
    uint16_t bitCount = 24;
    uint32_t compression = 0;
    std::vector<std::array<uint8_t, 3>> palette;  // R, G, B
    // Written as it stands, whatever the size of palette; 0 declares the full count for the depth,
    // such as 256 at 8 bits.
    uint32_t colorsUsed = 0;
    std::vector<uint32_t> masks;  // after a 40-byte header, inside longer ones
    int32_t xPelsPerMeter = 0, yPelsPerMeter = 0;
    std::vector<uint8_t> pixels;  // exactly as stored
};

// Writes the 14-byte file header, info header, loose masks, palette and pixels in that order.
// headerSize must be at least 4, because the size field itself is taken off it below.
std::vector<uint8_t> makeBmp(const BmpFixture& s) {
    Bytes dib;
    dib.u32(s.headerSize);
    if (s.headerSize == 12) {
        // The 12-byte header has 16-bit sizes and ends after the bit count, so compression,
        // resolution, colour count and masks from the fixture are not stored.
        dib.u16(uint16_t(s.width)).u16(uint16_t(s.height)).u16(1).u16(s.bitCount);
    } else {
        Bytes h;
        // The last value is the image data size, left at 0 in all fixtures, so the run-length
        // tests also show that the decoder manages without it.
        h.i32(s.width).i32(s.height).u16(1).u16(s.bitCount).u32(s.compression).u32(0);
        h.i32(s.xPelsPerMeter).i32(s.yPelsPerMeter).u32(s.colorsUsed).u32(0);
        for (size_t i = 0; s.headerSize >= 52 && i < 4; ++i)
            h.u32(i < s.masks.size() ? s.masks[i] : 0);
        // Cuts or pads the fields to the declared length, less the 4 size bytes already written.
        // Size 16 keeps 12 bytes, ending after the bit count; size 52 keeps 48 and drops the alpha
        // mask; size 124 is filled up with zeros.
        h.data.resize(s.headerSize - 4, 0);
        dib.append(h.data);
        // A 40-byte header has no room for masks, so they follow it and push the palette and the
        // pixel offset back by 4 bytes each.
        if (s.headerSize == 40)
            for (uint32_t m : s.masks) dib.u32(m);
    }
    for (const auto& c : s.palette) {
        // Palette entries are stored blue, green, red, with a fourth zero byte except after the
        // 12-byte header, where an entry is 3 bytes.
        dib.u8(c[2]).u8(c[1]).u8(c[0]);
        if (s.headerSize != 12) dib.u8(0);
    }
    Bytes file;
    file.text("BM").u32(uint32_t(14 + dib.size() + s.pixels.size())).u32(0);
    // The pixel offset sits at byte 10 of the file, which later tests overwrite. A plain 24-bit
    // file gets 54, an 8-bit one with 256 colours 14 + 40 + 1024 = 1078.
    file.u32(uint32_t(14 + dib.size()));
    file.append(dib.data).append(s.pixels);
    return file.data;
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. A failed load is
// therefore reported but still returns a picture, and the caller carries on with it.
Picture load(const std::vector<uint8_t>& file) {
    Picture picture;
    EXPECT_TRUE(picture.LoadFromMemory(file, 0, "x.bmp")) << picture.lastError();
    EXPECT_EQ(picture.GetType(), FORMAT_BMP);
    return picture;
}

// The casts wrap modulo 256, so index 10 gives 119, 145, 142. As 37 is odd, red differs for all
// 256 indices and a misplaced entry shows up.
std::array<uint8_t, 3> paletteColour(size_t i) {
    return {uint8_t(i * 37 + 5), uint8_t(255 - i * 11), uint8_t(i * 91)};
}

// Indexed files of every depth and header kind keep their indices and palette.
TEST(BmpDecoder, IndexedDepthsKeepIndicesAndPalette) {
    struct Case {
        uint32_t headerSize;
        uint16_t bits;
        uint32_t colorsUsed;
        bool topDown;
        // Depth expected in the raster: it equals the file's depth except for 2 bits, which is
        // held as 4.
        uint32_t heldBpp;
    } cases[] = {
        {40, 1, 0, false, 1}, {40, 4, 0, false, 4}, {40, 8, 0, false, 8},
        {40, 2, 0, false, 4}, {40, 8, 7, false, 8},  {40, 4, 0, true, 4},
        {12, 1, 0, false, 1}, {12, 4, 0, false, 4}, {12, 8, 0, false, 8},
        {64, 8, 0, false, 8}, {16, 4, 0, false, 4}, {108, 8, 0, true, 8},
        {124, 1, 0, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("header " + std::to_string(c.headerSize) + ", " + std::to_string(c.bits) +
                     " bits" + (c.topDown ? ", top-down" : ""));
        const size_t colours = c.colorsUsed ? c.colorsUsed : size_t(1) << c.bits;
        BmpFixture fixture;
        fixture.headerSize = c.headerSize;
        fixture.bitCount = c.bits;
        fixture.colorsUsed = c.colorsUsed;
        if (c.topDown) fixture.height = -fixture.height;
        for (size_t i = 0; i < colours; ++i) fixture.palette.push_back(paletteColour(i));
        auto index = [&](uint32_t x, uint32_t y) { return uint32_t((x * 3 + y * 5 + 1) % colours); };
        std::vector<std::vector<uint32_t>> rows;
        for (uint32_t r = 0; r < 3; ++r) {
            // r counts stored rows and y picture rows: bottom-up, stored row 0 is y = 2.
            uint32_t y = c.topDown ? r : 2 - r;
            std::vector<uint32_t> row;
            for (uint32_t x = 0; x < 5; ++x) row.push_back(index(x, y));
            rows.push_back(row);
        }
        fixture.pixels = test::packBmpRows(rows, c.bits);
        Picture picture = load(makeBmp(fixture));
        const RasterImage& image = picture.raster();
        ASSERT_EQ(image.width, 5u);
        ASSERT_EQ(image.height, 3u);
        ASSERT_EQ(image.bpp, c.heldBpp);
        // The palette must be filled up to the held depth with black. The 2-bit case has 4 colours
        // of its own and 12 black ones; 8 bits with 7 colours has 249 black ones.
        ASSERT_EQ(image.palette.size(), size_t(1) << c.heldBpp);
        for (size_t i = 0; i < image.palette.size(); ++i) {
            auto want = i < colours ? paletteColour(i) : std::array<uint8_t, 3>{0, 0, 0};
            EXPECT_EQ(image.palette[i], (PaletteEntry{want[0], want[1], want[2]})) << i;
        }
        for (uint32_t y = 0; y < 3; ++y)
            for (uint32_t x = 0; x < 5; ++x) EXPECT_EQ(image.row(y)[x], index(x, y)) << x << "," << y;
        EXPECT_TRUE(image.alpha.empty());
    }
}

// A hand-made 2 x 2 24-bit file: blue, green, red byte order, bottom row first.
TEST(BmpDecoder, TwentyFourBitBytesAreBlueGreenRedBottomUp) {
    BmpFixture fixture;
    fixture.width = 2, fixture.height = 2;
    // Two pixels take 6 bytes, and 2 zero bytes pad the row to a multiple of four. The padding
    // must not reach the raster, which holds 12 bytes.
    fixture.pixels = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0, 0,   // bottom row
                   0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0, 0};  // top row
    Picture picture = load(makeBmp(fixture));
    EXPECT_EQ(picture.GetBpp(), 24u);
    EXPECT_EQ(picture.raster().pixels,
              (std::vector<uint8_t>{0x13, 0x12, 0x11, 0x16, 0x15, 0x14, 0x03, 0x02, 0x01, 0x06,
                                    0x05, 0x04}));
    fixture.height = -2;  // the same bytes, top row first
    picture = load(makeBmp(fixture));
    EXPECT_EQ(picture.raster().pixels,
              (std::vector<uint8_t>{0x03, 0x02, 0x01, 0x06, 0x05, 0x04, 0x13, 0x12, 0x11, 0x16,
                                    0x15, 0x14}));
}

// 16 and 32-bit pixels through default and explicit masks, alpha from an
// alpha mask.
TEST(BmpDecoder, SixteenAndThirtyTwoBitMasks) {
    struct Case {
        const char* name;
        uint32_t headerSize;
        uint16_t bits;
        uint32_t compression;
        std::vector<uint32_t> masks;
        uint32_t pixel;  // as stored
        // Narrow channels are stretched to the full range: 5-bit 16 becomes 132 and 30 becomes
        // 247, 4-bit 3 becomes 51. Channels wider than 8 bits keep their top 8 bits, so 10-bit 512
        // gives 128 and 3 gives 0, where rounding 3 * 255 / 1023 would give 1.
        std::array<uint8_t, 3> rgb;
        // An alpha of 0 is not the same as none: with an alpha mask, a channel full of zeros must
        // be kept. Without one, spare bits such as the 0xAA in "32 default" are ignored.
        int alpha;  // -1: no alpha channel
    } cases[] = {
        {"555 default", 40, 16, 0, {}, (31u << 10) | (16u << 5) | 1u, {255, 132, 8}, -1},
        {"565 bit fields", 40, 16, 3, {0xF800, 0x07E0, 0x001F}, (1u << 11) | (63u << 5) | 30u,
         {8, 255, 247}, -1},
        {"565 in a V2 header", 52, 16, 3, {0xF800, 0x07E0, 0x001F}, (31u << 11) | 1u,
         {255, 0, 8}, -1},
        {"444 with alpha, V5", 124, 16, 3, {0x0F00, 0x00F0, 0x000F, 0xF000}, 0x8F3C,
         {255, 51, 204}, 0x88},
        {"32 default", 40, 32, 0, {}, 0xAA123456, {0x12, 0x34, 0x56}, -1},
        {"32 bit fields RGBA order", 40, 32, 3, {0xFF000000, 0x00FF0000, 0x0000FF00},
         0x11223344, {0x11, 0x22, 0x33}, -1},
        {"32 alpha, V4", 108, 32, 3, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 0x80102030,
         {0x10, 0x20, 0x30}, 0x80},
        {"32 alpha bit fields, V3", 56, 32, 3, {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
         0x00102030, {0x10, 0x20, 0x30}, 0},
        {"32 alpha bit fields code 6", 40, 32, 6, {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
         0x7F0A0B0C, {0x0A, 0x0B, 0x0C}, 0x7F},
        {"10-bit channels", 40, 32, 3, {0x3FF00000, 0x000FFC00, 0x000003FF},
         (1023u << 20) | (512u << 10) | 3u, {255, 128, 0}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BmpFixture fixture;
        fixture.headerSize = c.headerSize;
        fixture.bitCount = c.bits;
        fixture.compression = c.compression;
        fixture.masks = c.masks;
        fixture.width = 3, fixture.height = 2;
        fixture.pixels = test::packBmpRows({{c.pixel, c.pixel, c.pixel}, {c.pixel, c.pixel, c.pixel}}, c.bits);
        Picture picture = load(makeBmp(fixture));
        const RasterImage& image = picture.raster();
        ASSERT_EQ(image.bpp, 24u);
        for (size_t i = 0; i < 6; ++i) {
            EXPECT_EQ(image.pixels[3 * i], c.rgb[0]);
            EXPECT_EQ(image.pixels[3 * i + 1], c.rgb[1]);
            EXPECT_EQ(image.pixels[3 * i + 2], c.rgb[2]);
        }
        if (c.alpha < 0) {
            EXPECT_TRUE(image.alpha.empty());
        } else {
            ASSERT_EQ(image.alpha.size(), 6u);
            EXPECT_EQ(image.alpha[0], c.alpha);
        }
    }
}

// Run-length 8 and 4-bit data with every escape code; a run that passes the
// row's end is clipped there and the next row is not disturbed.
TEST(BmpDecoder, RunLengthCodes) {
    struct Case {
        const char* name;
        uint16_t bits;
        int32_t height;
        // Code pairs as stored. A first byte above 0 is a run; after a 0, 0 ends the row, 1 ends
        // the picture, 2 is followed by a step right and up, and 3 or more is a literal padded to
        // an even length. In the delta case, 4 lands at x = 0, the step (2, 1) leads from x = 1 to
        // x = 3 in the middle row, and pixels passed over stay 0.
        std::vector<uint8_t> data;
        std::vector<uint8_t> indices;  // top row first, 4 x 3
    } cases[] = {
        {"rle8 runs, literal, end of line",
         8, 3,
         {3, 7, 1, 8, 0, 0,          // bottom row: 7 7 7 8
          0, 3, 1, 2, 3, 0, 1, 9,    // literal 1 2 3 (padded), run 9
          0, 0, 2, 5, 2, 6, 0, 0,    // top row: 5 5 6 6
          0, 1},
         {5, 5, 6, 6, 1, 2, 3, 9, 7, 7, 7, 8}},
        {"rle8 delta and early end",
         8, 3,
         {1, 4, 0, 2, 2, 1, 1, 6, 0, 1},  // 4 at (0,bottom), delta (2,1), 6 at (3, middle)
         {0, 0, 0, 0, 0, 0, 0, 6, 4, 0, 0, 0}},
        {"rle8 run overflows the row",
         8, 3,
         {255, 3, 0, 0, 4, 1, 0, 0, 0, 4, 1, 2, 3, 4, 0, 1},
         {1, 2, 3, 4, 1, 1, 1, 1, 3, 3, 3, 3}},
        {"rle8 literal overflows the row",
         8, 3,
         {0, 6, 1, 2, 3, 4, 5, 6, 0, 0, 2, 9, 0, 1},
         {0, 0, 0, 0, 9, 9, 0, 0, 1, 2, 3, 4}},
        {"rle4 runs alternate nibbles, literal",
         4, 3,
         {4, 0x12, 0, 0, 0, 3, 0xAB, 0xC0, 0, 0, 3, 0xEF, 0, 1},
         {14, 15, 14, 0, 10, 11, 12, 0, 1, 2, 1, 2}},
        {"rle4 top-down, run overflows",
         4, -3,
         {9, 0x34, 0, 0, 2, 0x50, 0, 1},
         {3, 4, 3, 4, 5, 0, 0, 0, 0, 0, 0, 0}},
        {"delta below the last row ends the picture",
         8, 3,
         {2, 1, 0, 2, 0, 200, 2, 2, 0, 1},
         {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BmpFixture fixture;
        fixture.width = 4, fixture.height = c.height;
        fixture.bitCount = c.bits;
        // Compression 1 is run-length data for 8 bits and 2 for 4 bits; another pairing is
        // refused, as the broken-file test shows.
        fixture.compression = c.bits == 8 ? 1 : 2;
        for (size_t i = 0; i < (size_t(1) << c.bits); ++i) fixture.palette.push_back(paletteColour(i));
        fixture.pixels = c.data;
        Picture picture = load(makeBmp(fixture));
        EXPECT_EQ(picture.GetBpp(), c.bits);
        EXPECT_EQ(picture.raster().pixels, c.indices);
    }
}

TEST(BmpDecoder, ResolutionFromPixelsPerMetre) {
    struct Case {
        int32_t perMetre;
        // Metres to inches is a factor of 0.0254, rounded: 3780 gives 96.01, so 96, and 11811
        // gives 300. Zero, negative values and those that round to 0, such as 10 (0.254), fall
        // back to 96. The vertical value stays at 2835, which shows that the axes are handled
        // apart.
        uint32_t dpi;
    } cases[] = {{3780, 96}, {2835, 72}, {11811, 300}, {0, 96}, {-5, 96}, {10, 96}, {39370, 1000}};
    for (const Case& c : cases) {
        BmpFixture fixture;
        fixture.width = 1, fixture.height = 1;
        fixture.xPelsPerMeter = c.perMetre;
        fixture.yPelsPerMeter = 2835;
        fixture.pixels = {1, 2, 3, 0};
        Picture picture = load(makeBmp(fixture));
        EXPECT_EQ(picture.raster().xDpi, c.dpi) << c.perMetre;
        EXPECT_EQ(picture.raster().yDpi, 72u);
    }
}

TEST(BmpDecoder, BrokenFilesGiveAReason) {
    BmpFixture good;
    good.width = 2, good.height = 2;
    // Two rows of 6 bytes, each padded to 8.
    good.pixels.assign(16, 0);
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        const char* reason;
    };
    std::vector<Case> cases;
    // Works on a copy of good, so a case differs from a valid file only by what its change does.
    auto with = [&](auto change) {
        BmpFixture s = good;
        change(s);
        return makeBmp(s);
    };
    cases.push_back({"depth 3", with([](BmpFixture& s) { s.bitCount = 3; }), "unsupported bit depth 3"});
    cases.push_back({"JPEG inside", with([](BmpFixture& s) { s.compression = 4; }),
                     "embedded JPEG data: not a JPEG stream"});
    cases.push_back({"PNG inside", with([](BmpFixture& s) { s.compression = 5, s.bitCount = 0; }),
                     "embedded PNG data: not a PNG file"});
    cases.push_back({"offset in the header, nothing after the palette",
                     with([](BmpFixture& s) {
                         s.bitCount = 8, s.palette.assign(256, {1, 2, 3}), s.pixels.resize(4);
                     }),
                     ""});
    {
        // The offset points into the info header, and the pixels after the
        // palette are short.
        std::vector<uint8_t>& file = cases.back().file;
        // Overwrites the two low bytes of the offset, 1078 until now; the upper two are already 0.
        // back() is the case pushed just above, so this block must stay right after it. Two 8-bit
        // rows need 8 bytes and only 4 are there.
        file[10] = 30, file[11] = 0;
        cases.back().reason = "pixel data offset 30 lies inside the header, and no pixel data follows the palette";
    }
    cases.push_back({"RLE8 at 24 bits", with([](BmpFixture& s) { s.compression = 1; }),
                     "compression 1 does not fit bit depth 24"});
    cases.push_back({"zero width", with([](BmpFixture& s) { s.width = 0; }),
                     "picture size 0 x 2 is empty"});
    cases.push_back({"zero height", with([](BmpFixture& s) { s.height = 0; }),
                     "picture size 2 x 0 is empty"});
    cases.push_back({"header size 8", with([](BmpFixture& s) { s.headerSize = 8; }),
                     "unsupported bitmap header size 8"});
    cases.push_back({"short pixels", with([](BmpFixture& s) { s.pixels.resize(10); }),
                     "pixel data is truncated"});
    cases.push_back({"huge", with([](BmpFixture& s) { s.width = 50000, s.height = 50000; }),
                     "picture size 50000 x 50000 is over the limit"});
    // Calls decodeBmp directly, since Picture puts the file name in front of the reason and these
    // strings are compared whole.
    for (const Case& c : cases) {
        RasterImage image;
        std::string error;
        EXPECT_FALSE(decodeBmp(c.file, image, error)) << c.name;
        EXPECT_EQ(error, c.reason) << c.name;
    }
    RasterImage image;
    std::string error;
    for (const char* notBmp : {"", "B", "BA", "MB......................"}) {
        std::vector<uint8_t> bytes(notBmp, notBmp + std::string(notBmp).size());
        EXPECT_FALSE(decodeBmp(bytes, image, error));
        EXPECT_EQ(error, "") << notBmp;
    }
}

// A pixel offset that cannot be right (inside the headers or the palette)
// is taken for the end of the palette when the pixels fit there; inside the
// palette where they do not, the palette is shorter than its header says.
TEST(BmpDecoder, PixelOffsetInsideTheHeadersOrPalette) {
    BmpFixture fixture;
    fixture.width = 4, fixture.height = 2;
    fixture.bitCount = 8;
    for (size_t i = 0; i < 256; ++i) fixture.palette.push_back(paletteColour(i));
    fixture.pixels = test::packBmpRows({{9, 8, 7, 6}, {200, 201, 202, 203}}, 8);
    const std::vector<uint8_t> good = makeBmp(fixture);
    // Where the pixels really start, 1078. The file ends 8 bytes later, just enough for two rows
    // of 4, so the wrong offsets below must all lead back to this place.
    const uint32_t paletteEnd = 14 + 40 + 256 * 4;
    struct Case {
        const char* what;
        uint32_t offset;
    } cases[] = {
        {"in the palette, one entry short", paletteEnd - 4},
        {"in the palette, half-way", 14 + 40 + 128 * 4},
        {"at the palette's start", 14 + 40},
        {"in the info header", 30},
        {"in the file header", 6},
    };
    const Picture expected = load(good);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> file = good;
        for (int i = 0; i < 4; ++i) file[10 + size_t(i)] = uint8_t(c.offset >> (8 * i));
        Picture picture = load(file);
        EXPECT_EQ(picture.raster().pixels, expected.raster().pixels);
        EXPECT_EQ(picture.raster().palette, expected.raster().palette);
    }

    // A writer that stores 16 of the 256 entries a header with no colour
    // count declares, and the pixels right after them.
    BmpFixture shortPalette = fixture;
    // The header still implies 256 entries, which would end at 1078, but the file is only 126
    // bytes long. The stored offset of 118 = 14 + 40 + 16 * 4 must therefore stand, and only the
    // first 16 entries are compared.
    shortPalette.palette.resize(16);
    shortPalette.pixels = test::packBmpRows({{1, 2, 3, 4}, {15, 14, 13, 12}}, 8);
    Picture picture = load(makeBmp(shortPalette));
    EXPECT_EQ(picture.raster().pixels, (std::vector<uint8_t>{15, 14, 13, 12, 1, 2, 3, 4}));
    for (size_t i = 0; i < 16; ++i) {
        const auto want = paletteColour(i);
        EXPECT_EQ(picture.raster().palette[i], (PaletteEntry{want[0], want[1], want[2]})) << i;
    }
}

// A BMP whose pixels are a whole JPEG or PNG file (BI_JPEG, BI_PNG, with a
// bit count of 0) gives the embedded picture, with the BMP's resolution.
TEST(BmpDecoder, EmbeddedJpegAndPngAreDecoded) {
    test::JpegLayout layout;
    layout.width = 24, layout.height = 16;
    layout.samples = test::gradientPicture(24, 16).pixels;
    const std::vector<uint8_t> jpeg = test::encodeJpeg(layout);
    const std::vector<uint8_t> png = test::tinyPng();
    struct Case {
        const char* what;
        uint32_t compression;
        // A reference to jpeg or png above, which outlive the table.
        const std::vector<uint8_t>& stream;
        bool sizeGiven;
        size_t trailing;  // bytes after the stream
    } cases[] = {
        {"JPEG", 4, jpeg, true, 0},
        {"JPEG without its size", 4, jpeg, false, 0},
        {"JPEG with bytes after it", 4, jpeg, true, 7},
        {"PNG", 5, png, true, 0},
        {"PNG without its size", 5, png, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RasterImage direct;
        std::string error;
        // The reference is the same stream decoded without the BMP around it, so the test is about
        // the wrapping and not about the codecs.
        ASSERT_TRUE(c.compression == 4 ? decodeJpeg(c.stream, direct, error) : decodePng(c.stream, direct, error));
        Bytes file;
        // 54 is the 14-byte file header plus the 40-byte info header: with no palette or masks,
        // the stream starts right behind them.
        file.text("BM").u32(uint32_t(54 + c.stream.size() + c.trailing)).u32(0).u32(54);
        file.u32(40).i32(int32_t(direct.width)).i32(int32_t(direct.height)).u16(1).u16(0);
        file.u32(c.compression).u32(c.sizeGiven ? uint32_t(c.stream.size()) : 0);
        // 300 dpi across and 96 down: unequal values, so that swapped axes would show.
        file.i32(11811).i32(3780).u32(0).u32(0);
        file.append(c.stream).fill(c.trailing, 0xAB);
        Picture picture = load(file.data);
        EXPECT_EQ(picture.raster().pixels, direct.pixels);
        EXPECT_EQ(picture.raster().alpha, direct.alpha);
        EXPECT_EQ(picture.GetWidth(), direct.width);
        EXPECT_EQ(picture.raster().xDpi, 300u);
        EXPECT_EQ(picture.raster().yDpi, 96u);
    }
}

// The same pictures as ImageMagick sees them, for files ImageMagick wrote.
TEST(BmpDecoder, MatchesImageMagick) {
    if (const std::string why = test::toolMissing("convert"); !why.empty()) GTEST_SKIP() << why;
    test::ScratchDir dir;
    const std::string source = dir.file("source.ppm");
    // A width of 7 leaves rows that need padding: 21 bytes become 24 at 24 bits, 14 become 16 at
    // 16 bits and 7 become 8 at 8 bits.
    ASSERT_TRUE(test::runConvert("-size 7x5 gradient:'#ff8000-#0040c0' -fx 'u*(0.5+0.5*sin(i*2))' " + source));
    // A fatal failure inside the helper returns only from the helper; this wrapper ends the test
    // as well.
    ASSERT_NO_FATAL_FAILURE(test::expectLoadsAsImageMagickReads(
        dir, source, {
            {"", "BMP3:rgb24.bmp", 24},
            {"-colors 200 -type palette", "BMP3:pal8.bmp", 8},
            {"-colors 200 -type palette -compress RLE", "BMP3:rle8.bmp", 8},
            {"-colors 16 -type palette", "BMP3:pal4.bmp", 4},
            {"-type bilevel", "BMP3:mono.bmp", 1},
            {"", "BMP2:os2.bmp", 24},
            {"-colors 12 -type palette", "BMP2:os2pal.bmp", 4},
            {"-define bmp:subtype=RGB565", "BMP:rgb565.bmp", 24},
            {"-define bmp:subtype=RGB555", "BMP:rgb555.bmp", 24},
            {"-alpha on -channel A -fx 'i/7' +channel", "BMP:argb32.bmp", 24},
            {"-alpha on -channel A -fx 'j/5' +channel -define bmp:subtype=ARGB4444", "BMP:argb16.bmp", 24, true},
        },
        FORMAT_BMP, 7, 5, test::AlphaCheck::WhenHeld));
}

}  // namespace
}  // namespace picarta
