/*
 * Builds WBMP files byte by byte and checks the decoder from two sides. Good files go through
 * Picture and must give back the generating pattern pixel by pixel, while bad bytes go straight to
 * decodeWbmp, where the error text matters as much as the refusal. An empty error goes with data
 * that is not taken for a WBMP, a filled one with a valid header whose pixels are short. The last
 * test has ImageMagick write the files and compares both readers.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "decoders.h"
#include "own_decoder_fixtures.h"
#include "picture.h"
#include "test_support.h"

namespace picarta {
namespace {

using test::Bytes;

// Splits v into groups of seven bits, lowest first, then writes them back in reverse so the
// highest goes out first; every byte but the last has its top bit set. 300 gives the groups 0x2C,
// 0x02 and the bytes 0x82, 0x2C. Five groups hold any 32-bit value, and the do loop still writes
// one byte for zero.
void multiByte(Bytes& b, uint32_t v) {
    uint8_t groups[5];
    int n = 0;
    do {
        groups[n++] = uint8_t(v & 0x7F);
        v >>= 7;
    } while (v != 0);
    while (n-- > 0) b.u8(groups[n] | (n > 0 ? 0x80 : 0));
}

// A WBMP of the given pixels (1 = white), rows top first.
std::vector<uint8_t> makeWbmp(uint32_t width, uint32_t height, uint8_t (*pixel)(uint32_t, uint32_t)) {
    Bytes b;
    b.u8(0).u8(0);
    multiByte(b, width);
    multiByte(b, height);
    for (uint32_t y = 0; y < height; ++y) {
        // Rows are padded with zero bits to whole bytes: 9 pixels take 2 bytes.
        std::vector<uint8_t> row((width + 7) / 8, 0);
        // The leftmost pixel is the top bit, so x = 8 lands in bit 7 of the second byte. The shift
        // relies on pixel() returning 0 or 1.
        for (uint32_t x = 0; x < width; ++x) row[x / 8] |= uint8_t(pixel(x, y) << (7 - x % 8));
        b.append(row);
    }
    return b.data;
}

// Row 0 repeats 1, 0, 1, 0, 0; a period of five does not line up with bytes, so swapped bits or
// bytes show up.
uint8_t pattern(uint32_t x, uint32_t y) { return uint8_t((x * 3 + y) % 5 < 2); }

TEST(WbmpDecoder, SizesIncludingMultiByteFields) {
    struct Case {
        // 127 is the largest size in one byte, 128 the first in two, and 17000 needs three.
        uint32_t width, height;
    } cases[] = {{1, 1}, {8, 2}, {9, 3}, {127, 1}, {128, 2}, {300, 129}, {17000, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        Picture picture;
        ASSERT_TRUE(picture.LoadFromMemory(makeWbmp(c.width, c.height, pattern), 0, "x.wbmp"))
            << picture.lastError();
        EXPECT_EQ(picture.GetType(), FORMAT_WBMP);
        const RasterImage& image = picture.raster();
        ASSERT_EQ(image.width, c.width);
        ASSERT_EQ(image.height, c.height);
        ASSERT_EQ(image.bpp, 1u);
        EXPECT_EQ(image.palette[0], (PaletteEntry{0, 0, 0}));
        EXPECT_EQ(image.palette[1], (PaletteEntry{255, 255, 255}));
        // The raster holds one byte per pixel even at 1 bpp, and that byte is the palette index.
        for (uint32_t y = 0; y < c.height; ++y)
            for (uint32_t x = 0; x < c.width; ++x) ASSERT_EQ(image.row(y)[x], pattern(x, y)) << x << "," << y;
    }
}

// Without a signature, only an exact layout is a WBMP.
TEST(WbmpDecoder, StrictAcceptance) {
    std::vector<test::NamedBytes> samples = test::otherFormatSamples();
    for (const char* format : {"bmp", "ico", "pcx", "tga"}) {
        for (const auto& entry : std::filesystem::directory_iterator(
                 test::sourceDir() / "tests/fuzz/corpus" / format))
            samples.push_back({entry.path().filename().string(), test::readFile(entry.path().string())});
    }
    const std::vector<uint8_t> good = makeWbmp(9, 3, pattern);  // 4 + 6 bytes
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    samples.push_back({"one byte too many", longer});
    // Six bytes are the exact pixel data of 9 x 3, so only the header can cause the refusal.
    samples.push_back({"type 1", Bytes().bytes({1, 0, 9, 3}).fill(6, 0).data});
    samples.push_back({"extension header", Bytes().bytes({0, 0x80, 9, 3}).fill(6, 0).data});
    samples.push_back({"zero width", Bytes().bytes({0, 0, 0, 3}).data});
    samples.push_back({"zero height", Bytes().bytes({0, 0, 9, 0}).data});
    // 0x80, 9 also spells 9, but not in its shortest form.
    samples.push_back({"leading zero group", Bytes().bytes({0, 0, 0x80, 9, 3}).fill(6, 0).data});
    // These five groups make 2^28 + 1.
    samples.push_back({"five-byte width", Bytes().bytes({0, 0, 0x81, 0x80, 0x80, 0x80, 0x01, 1}).data});
    samples.push_back({"width never ends", Bytes().bytes({0, 0, 0x81, 0x81}).data});
    for (const auto& sample : samples) {
        RasterImage image;
        std::string error;
        EXPECT_FALSE(decodeWbmp(sample.data, image, error)) << sample.name;
        EXPECT_EQ(error, "") << sample.name;
    }
    for (size_t length = 0; length < good.size(); ++length) {
        RasterImage image;
        std::string error;
        std::vector<uint8_t> cut(good.begin(), good.begin() + length);
        EXPECT_FALSE(decodeWbmp(cut, image, error)) << length;
        // The shortest header here is four bytes; from there on the size is known and the cut is
        // reported.
        EXPECT_EQ(error, length < 4 ? "" : "pixel data is truncated") << length;
    }
    RasterImage image;
    std::string error;
    // 2^28 - 1 square: refused by the size before anything is allocated.
    std::vector<uint8_t> huge = Bytes().bytes({0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F}).data;
    // A row would take 2^25 bytes and the whole image about 2^53, so the size check has to be done
    // in more than 32 bits.
    EXPECT_FALSE(decodeWbmp(huge, image, error));
    EXPECT_EQ(error, "pixel data is truncated");
}

TEST(WbmpDecoder, MatchesImageMagick) {
    if (const std::string why = test::toolMissing("convert"); !why.empty()) GTEST_SKIP() << why;
    test::ScratchDir dir;
    struct Case {
        const char* source;
        uint32_t width, height;
    } cases[] = {
        {"-size 13x3 pattern:checkerboard", 13, 3},
        {"-size 200x7 gradient: -threshold 50%", 200, 7},
        {"-size 1x1 xc:white", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        const std::string path = dir.file("x.wbmp");
        ASSERT_TRUE(test::runConvert(std::string(c.source) + " " + path));
        Picture picture;
        ASSERT_TRUE(picture.Load(path, 0)) << picture.lastError();
        EXPECT_EQ(picture.GetType(), FORMAT_WBMP);
        EXPECT_EQ(picture.GetWidth(), c.width);
        EXPECT_EQ(picture.GetHeight(), c.height);
        // ImageMagick reads its own file back, so both sides start from the same bytes.
        EXPECT_EQ(test::rgbOf(picture.raster()), test::convertToRgb(path));
    }
}

}  // namespace
}  // namespace picarta
