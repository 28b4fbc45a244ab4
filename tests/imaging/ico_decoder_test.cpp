/*
 * Builds icon and cursor files in memory and compares the decoded pictures with the values they
 * were built from. An IconFixture holds colours and mask bits, iconDib turns it into the bitmap
 * stored inside an icon, and makeIco puts a directory in front of one or more such images. Most
 * tests take the whole load path through load; the broken files go to decodeIco for its exact
 * messages. The PNG decoder and ImageMagick serve as references for the rest.
 */
#include <gtest/gtest.h>

#include "decoders.h"
#include "own_decoder_fixtures.h"
#include "picture.h"
#include "test_support.h"

namespace picarta {
namespace {

using test::Bytes;

// An icon file: directory, then the entries' images in order.
// The directory lists every entry as `listedHeight` high (0 for 256).
std::vector<uint8_t> makeIco(const std::vector<std::vector<uint8_t>>& images, unsigned type = 1,
                             unsigned listedHeight = 0) {
    // The directory takes 6 bytes plus 16 per entry, so the first image starts at 22 in a file
    // with one entry and at 38 with two. The listed width and bit count stay 0, so the decoder has
    // to get both from the image itself.
    Bytes b;
    b.u16(0).u16(type).u16(unsigned(images.size()));
    uint32_t offset = uint32_t(6 + 16 * images.size());
    for (const auto& image : images) {
        b.u8(0).u8(listedHeight).u8(0).u8(0).u16(1).u16(0).u32(uint32_t(image.size())).u32(offset);
        offset += uint32_t(image.size());
    }
    for (const auto& image : images) b.append(image);
    return b.data;
}

// One icon bitmap before encoding. The sizes are written as given, so a test that replaces colours
// or mask must keep width and height in step by hand.
struct IconFixture {
    uint16_t bits = 4;
    uint32_t width = 5, height = 3;
    size_t paletteSize = 16;
    // Top row first: colour values (index, or 0xAARRGGBB at 32 bits,
    // 0xRRGGBB at 24) and mask bits (1 = transparent).
    std::vector<std::vector<uint32_t>> colours;
    std::vector<std::vector<uint32_t>> mask;
    // When false, the mask rows are left out altogether and the bitmap ends after its colours.
    bool withMask = true;
};

// Values wrap at 256: entry 20 is (64, 95, 60). Blue, 3i modulo 256, differs for each of the 256
// indexes, so a wrong entry is noticed.
PaletteEntry iconPalette(size_t i) { return {uint8_t(i * 16), uint8_t(255 - i * 8), uint8_t(i * 3)}; }

std::vector<uint8_t> iconDib(const IconFixture& s, bool doubledHeight = true) {
    Bytes b;
    // An icon's stored height counts colour and mask rows together, so 3 rows are written as 6;
    // doubledHeight = false writes the plain 3.
    b.u32(40).i32(int32_t(s.width)).i32(int32_t(doubledHeight ? 2 * s.height : s.height));
    b.u16(1).u16(s.bits).u32(0);
    b.u32(0).u32(0).u32(0).u32(0).u32(0);
    for (size_t i = 0; i < s.paletteSize; ++i) {
        PaletteEntry e = iconPalette(i);
        // Palette entries are stored blue first, with a fourth byte of zero.
        b.u8(e.b).u8(e.g).u8(e.r).u8(0);
    }
    // Bitmap rows are stored bottom row first, for colours and mask alike, hence the reversed
    // copies.
    std::vector<std::vector<uint32_t>> colours(s.colours.rbegin(), s.colours.rend());
    b.append(test::packBmpRows(colours, s.bits));
    if (s.withMask) {
        std::vector<std::vector<uint32_t>> mask(s.mask.rbegin(), s.mask.rend());
        b.append(test::packBmpRows(mask, 1));
    }
    return b.data;
}

// v counts 0 to 14 over the 5 x 3 picture. Above 8 bits it becomes red 10v, green 200 - v and blue
// 7v under alpha 0x80: v = 7 gives 0x8046C131. None of these passes 255, so no channel spills into
// the next. The mask makes five of the fifteen pixels transparent.
IconFixture sampleIcon(uint16_t bits) {
    IconFixture s;
    s.bits = bits;
    s.paletteSize = bits <= 8 ? size_t(1) << bits : 0;
    for (uint32_t y = 0; y < s.height; ++y) {
        std::vector<uint32_t> row, maskRow;
        for (uint32_t x = 0; x < s.width; ++x) {
            uint32_t v = x + 5 * y;
            row.push_back(bits <= 8 ? v % (1u << bits)
                                    : 0x80000000u | (v * 10) << 16 | (200 - v) << 8 | v * 7);
            maskRow.push_back((x + y) % 3 == 0);
        }
        s.colours.push_back(row);
        s.mask.push_back(maskRow);
    }
    return s;
}

Picture load(const std::vector<uint8_t>& file) {
    Picture picture;
    // EXPECT and not ASSERT, because gtest's ASSERT macros cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(picture.LoadFromMemory(file, 0, "x.ico")) << picture.lastError();
    EXPECT_EQ(picture.GetType(), FORMAT_ICO);
    return picture;
}

// Bitmap entries of every depth: colours through the palette, the mask as
// alpha; a 32-bit entry's own alpha wins over its mask.
TEST(IcoDecoder, BitmapEntriesWithMasks) {
    for (uint16_t bits : {1, 4, 8, 24, 32}) {
        SCOPED_TRACE(std::to_string(bits) + " bits");
        IconFixture fixture = sampleIcon(bits);
        Picture picture = load(makeIco({iconDib(fixture)}));
        const RasterImage& image = picture.raster();
        ASSERT_EQ(image.width, 5u);
        ASSERT_EQ(image.height, 3u);
        // Depths up to 8 are kept, while a 32-bit entry comes out as 24-bit colour with its alpha
        // byte moved to the alpha plane.
        ASSERT_EQ(image.bpp, bits <= 8 ? bits : 24u);
        ASSERT_EQ(image.alpha.size(), 15u);
        for (uint32_t y = 0; y < 3; ++y) {
            for (uint32_t x = 0; x < 5; ++x) {
                uint32_t v = fixture.colours[y][x];
                size_t i = y * 5 + x;
                if (bits <= 8) {
                    EXPECT_EQ(image.pixels[i], v);
                    EXPECT_EQ(image.palette[v], iconPalette(v));
                } else {
                    EXPECT_EQ(image.pixels[3 * i], uint8_t(v >> 16));
                    EXPECT_EQ(image.pixels[3 * i + 1], uint8_t(v >> 8));
                    EXPECT_EQ(image.pixels[3 * i + 2], uint8_t(v));
                }
                EXPECT_EQ(image.alpha[i], bits == 32 ? 0x80 : fixture.mask[y][x] ? 0 : 255) << x << "," << y;
            }
        }
    }
}

TEST(IcoDecoder, ThirtyTwoBitEntryWithoutAlphaUsesItsMask) {
    IconFixture fixture = sampleIcon(32);
    // With the top bytes cleared, alpha taken at its word would make the icon wholly invisible, so
    // the mask has to decide instead.
    for (auto& row : fixture.colours)
        for (uint32_t& v : row) v &= 0x00FFFFFF;
    Picture picture = load(makeIco({iconDib(fixture)}));
    for (size_t i = 0; i < 15; ++i) EXPECT_EQ(picture.raster().alpha[i], fixture.mask[i / 5][i % 5] ? 0 : 255);
}

TEST(IcoDecoder, FirstEntryCursorsAndMissingMask) {
    // Differs from the 4-bit sample in size and depth, so width and bpp tell which entry was read.
    IconFixture second = sampleIcon(8);
    second.width = 2, second.height = 2;
    second.colours = {{1, 2}, {3, 4}};
    second.mask = {{0, 0}, {0, 1}};
    Picture picture = load(makeIco({iconDib(sampleIcon(4)), iconDib(second)}));
    EXPECT_EQ(picture.GetWidth(), 5u);
    EXPECT_EQ(picture.GetBpp(), 4u);
    picture = load(makeIco({iconDib(second), iconDib(sampleIcon(4))}, 2));  // a cursor
    EXPECT_EQ(picture.GetWidth(), 2u);
    EXPECT_EQ(picture.raster().pixels, (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(picture.raster().alpha, (std::vector<uint8_t>{255, 255, 255, 0}));
    second.withMask = false;  // the file ends after the colours: all opaque
    picture = load(makeIco({iconDib(second)}));
    EXPECT_EQ(picture.raster().pixels, (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_TRUE(picture.raster().alpha.empty());
    // A bitmap whose stored height is the listed height, not twice it.
    second.withMask = true;
    picture = load(makeIco({iconDib(second, false)}, 1, 2));
    EXPECT_EQ(picture.GetHeight(), 2u);
    EXPECT_EQ(picture.raster().pixels, (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(picture.raster().alpha, (std::vector<uint8_t>{255, 255, 255, 0}));
    picture = load(makeIco({iconDib(second, true)}, 1, 2));  // the usual doubled height
    EXPECT_EQ(picture.GetHeight(), 2u);
}

// Some writers give the directory the bitmap's doubled height (colour image
// and mask together): the bitmap is whole and reads as usual, at every
// depth, also with another entry after it in the file.
TEST(IcoDecoder, DirectoryWithTheDoubledHeight) {
    for (uint16_t bits : {1, 4, 8, 24, 32}) {
        for (bool secondEntry : {false, true}) {
            SCOPED_TRACE(std::to_string(bits) + " bits" + (secondEntry ? ", a second entry" : ""));
            IconFixture fixture = sampleIcon(bits);
            std::vector<std::vector<uint8_t>> entries = {iconDib(fixture)};
            if (secondEntry) entries.push_back(iconDib(sampleIcon(8)));
            Picture expected = load(makeIco({iconDib(fixture)}));
            // Listed and stored heights agree here, at 6, yet the picture is 3 high. In the test
            // above they agree at 2 and the picture is 2 high. Equal heights therefore do not
            // settle whether to halve. The second entry puts more bytes behind the bitmap, which
            // must not be taken for rows of the first.
            Picture picture = load(makeIco(entries, 1, 2 * fixture.height));
            ASSERT_EQ(picture.GetWidth(), 5u);
            ASSERT_EQ(picture.GetHeight(), 3u);
            EXPECT_EQ(picture.raster().pixels, expected.raster().pixels);
            EXPECT_EQ(picture.raster().alpha, expected.raster().alpha);
            EXPECT_EQ(picture.raster().alpha.size(), 15u);
        }
    }
}

// A PNG entry goes through the PNG decoder.
TEST(IcoDecoder, PngEntry) {
    const std::vector<uint8_t> png = test::tinyPng();
    ASSERT_FALSE(png.empty());
    // Decoding the same bytes without the icon around them gives the reference for size, colours
    // and alpha.
    RasterImage direct;
    std::string error;
    ASSERT_TRUE(decodePng(png, direct, error)) << error;
    Picture picture = load(makeIco({png}));
    EXPECT_EQ(picture.GetWidth(), 3u);
    EXPECT_EQ(picture.GetHeight(), 2u);
    EXPECT_EQ(test::rgbOf(picture.raster()), test::rgbOf(direct));
    EXPECT_EQ(picture.raster().alpha, direct.alpha);
    EXPECT_EQ(test::rgbOf(picture.raster())[3], 0);  // second pixel: green
    EXPECT_EQ(test::rgbOf(picture.raster())[4], 255);

    // ImageMagick stores 256 x 256 icons as PNG entries.
    if (const std::string why = test::toolMissing("convert"); !why.empty()) GTEST_SKIP() << why;
    // The checks on the built-in PNG have already run here, even where the tool is missing.
    test::ScratchDir dir;
    const std::string path = dir.file("big.ico");
    ASSERT_TRUE(test::runConvert("-size 256x256 gradient:red-blue " + path));
    ASSERT_TRUE(picture.Load(path, 0)) << picture.lastError();
    EXPECT_EQ(picture.GetType(), FORMAT_ICO);
    EXPECT_EQ(picture.GetWidth(), 256u);
    EXPECT_EQ(test::rgbOf(picture.raster()), test::convertToRgb(path));
}

TEST(IcoDecoder, BrokenAndForeignFiles) {
    const std::vector<uint8_t> good = makeIco({iconDib(sampleIcon(4))});
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        const char* reason;  // "" for "not an icon"
    };
    std::vector<Case> cases;
    // In this one-entry file the reserved word is at 0, the type at 2, the count at 4 and the
    // image offset at 18 to 21. Setting the top byte of offset 22 to 0x7F gives 0x7F000016, the
    // 2130706454 of the message.
    auto changed = [&](size_t at, uint8_t value) {
        std::vector<uint8_t> f = good;
        f[at] = value;
        return f;
    };
    cases.push_back({"reserved word set", changed(0, 1), ""});
    cases.push_back({"type 3", changed(2, 3), ""});
    cases.push_back({"no entries", changed(4, 0), ""});
    // Twelve bytes hold the 6-byte header and 6 of the entry's 16 bytes.
    cases.push_back({"directory cut", std::vector<uint8_t>(good.begin(), good.begin() + 12),
                     "truncated icon directory"});
    cases.push_back({"offset past the end", changed(21, 0x7F),
                     "icon image at offset 2130706454 lies outside the file"});
    // Nine of the 12 mask bytes remain. A mask cut in part is an error, whereas one missing
    // altogether means an opaque icon.
    std::vector<uint8_t> cutMask(good.begin(), good.end() - 3);
    cases.push_back({"mask cut", cutMask, "icon mask is truncated"});
    IconFixture flat = sampleIcon(4);
    flat.height = 0;
    flat.colours.clear(), flat.mask.clear();
    cases.push_back({"zero height", makeIco({iconDib(flat)}), "picture size 5 x 0 is empty"});
    for (const Case& c : cases) {
        RasterImage image;
        std::string error;
        EXPECT_FALSE(decodeIco(c.file, image, error)) << c.name;
        EXPECT_EQ(error, c.reason) << c.name;
    }
}

TEST(IcoDecoder, MatchesImageMagick) {
    if (const std::string why = test::toolMissing("convert"); !why.empty()) GTEST_SKIP() << why;
    test::ScratchDir dir;
    const std::string source = dir.file("source.png");
    // 256 distinct colours, every fifth diagonal transparent.
    ASSERT_TRUE(test::runConvert("-size 16x16 xc:black -channel R -fx 'i/15' -channel G -fx 'j/15' "
                                 "-channel B -fx '(i+j)/30' +channel -alpha on -channel A "
                                 "-fx '(i+j)%5==0?0:1' +channel " + source));
    // Each row gives convert's arguments, the file to write and the expected depth. The palette
    // variants drop transparency first. The last file holds an 8 x 8 picture too, but 16 x 16 is
    // expected throughout. The macro ends this test on a fatal failure in the helper, which would
    // otherwise end just the helper.
    ASSERT_NO_FATAL_FAILURE(test::expectLoadsAsImageMagickReads(
        dir, source, {
            {"", "argb.ico", 24},
            {"-alpha off -colors 16 -type palette", "pal4.ico", 4},
            {"-alpha off -colors 200 -type palette", "pal8.ico", 8},
            {"\\( +clone -resize 8x8 \\)", "two-sizes.ico", 24},
        },
        FORMAT_ICO, 16, 16, test::AlphaCheck::Always));
}

}  // namespace
}  // namespace picarta
