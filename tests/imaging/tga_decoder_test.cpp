/*
 * Builds TGA files in memory from a field-by-field description and checks what the decoder makes
 * of them. Test colours are turned into stored values, put in the order the origin bits call for,
 * optionally wrapped in run-length packets and joined to a header; the loaded raster must then
 * come back top row first and left to right. Other tests feed foreign, inconsistent or cut files
 * straight to decodeTga, where a false result with an empty error means the file was not claimed
 * and one with a message means a broken TGA. The last test compares files written by ImageMagick
 * with its own reading of them.
 */
#include <gtest/gtest.h>

#include <array>
#include <filesystem>

#include "decoders.h"
#include "own_decoder_fixtures.h"
#include "picture.h"
#include "test_support.h"

namespace picarta {
namespace {

using test::Bytes;

// The defaults describe an uncompressed 3 x 2 picture at 24 bits with its origin at the bottom
// left. Nothing ties the fields to each other: mapLength is not taken from map, nor the size from
// pixels, which lets the acceptance test build headers that contradict themselves.
struct TgaFixture {
    uint8_t imageType = 2;
    uint8_t colorMapType = 0;
    uint16_t mapFirst = 0, mapLength = 0;
    uint8_t mapEntryBits = 0;
    uint16_t width = 3, height = 2;
    uint8_t pixelBits = 24;
    uint8_t descriptor = 0;
    std::string id;
    std::vector<uint8_t> map;     // as stored
    std::vector<uint8_t> pixels;  // as stored (raw or packets)
    bool footer = false;
};

// Writes the 18-byte header, then id, map and pixels in the order the format fixes. The id length
// is a single byte, so an id must stay within 255 characters. The optional footer is 26 bytes: two
// zero offsets, the 17-character signature and a closing zero.
std::vector<uint8_t> makeTga(const TgaFixture& s) {
    Bytes b;
    b.u8(uint8_t(s.id.size())).u8(s.colorMapType).u8(s.imageType);
    b.u16(s.mapFirst).u16(s.mapLength).u8(s.mapEntryBits);
    b.u16(0).u16(0).u16(s.width).u16(s.height).u8(s.pixelBits).u8(s.descriptor);
    b.text(s.id).append(s.map).append(s.pixels);
    if (s.footer) b.u32(0).u32(0).text("TRUEVISION-XFILE.").u8(0);
    return b.data;
}

// Colour values as stored for each entry size.
std::vector<uint8_t> stored(uint8_t r, uint8_t g, uint8_t b, uint8_t a, unsigned bits) {
    // Red takes bits 10 to 14, green 5 to 9, blue 0 to 4 and alpha the top bit, low byte first.
    // For example 40, 200, 16 with alpha 0 becomes 5, 25, 2, that is 0x1722, stored as 0x22, 0x17.
    // The top bit is set for 15-bit values too, although no alpha is expected from those.
    if (bits <= 16) {
        unsigned v = unsigned(r >> 3) << 10 | unsigned(g >> 3) << 5 | unsigned(b >> 3) |
                     (a >= 128 ? 0x8000u : 0u);
        return {uint8_t(v), uint8_t(v >> 8)};
    }
    if (bits == 24) return {b, g, r};
    return {b, g, r, a};
}

// What 5-bit channels come back as: the value's top 5 bits, repeated.
uint8_t fiveBit(uint8_t v) { return uint8_t((v & 0xF8) | (v >> 5)); }

struct Rgba {
    uint8_t r, g, b, a;
};

// The test picture: 3 x 2, distinct colours, alpha varying.
Rgba colourAt(uint32_t x, uint32_t y) {
    // Red runs 40, 120, 200 across, green is 200 or 110 by row, and blue peaks at 166, so nothing
    // wraps and no two pixels are equal. Alpha is 0 or 255 in a checkerboard because a 16-bit
    // pixel has just one bit for it.
    return {uint8_t(40 + 80 * x), uint8_t(200 - 90 * y), uint8_t(16 + 60 * x + 30 * y),
            uint8_t((x + y) % 2 ? 255 : 0)};
}

// Stored pixel order for an origin: bit 5 top-down, bit 4 right-to-left.
std::vector<std::array<uint32_t, 2>> fileOrder(uint8_t descriptor, uint32_t w, uint32_t h) {
    // Entry n is the picture position, counted from the top left, of the n-th pixel in the file.
    // For 3 x 2, descriptor 0x00 starts at (0, 1), the bottom left, and 0x30 at (2, 0), the top
    // right.
    std::vector<std::array<uint32_t, 2>> order;
    for (uint32_t r = 0; r < h; ++r)
        for (uint32_t c = 0; c < w; ++c)
            order.push_back({descriptor & 0x10 ? w - 1 - c : c, descriptor & 0x20 ? r : h - 1 - r});
    return order;
}

// Format 0 leaves the choice to detection, so the type check also proves that the file was
// recognised. These are EXPECTs because gtest's ASSERT macros need a function returning void;
// after a failure the caller gets the picture as it is and must check its size before reading
// rows.
Picture load(const std::vector<uint8_t>& file) {
    Picture picture;
    EXPECT_TRUE(picture.LoadFromMemory(file, 0, "x.tga")) << picture.lastError();
    EXPECT_EQ(picture.GetType(), FORMAT_TGA);
    return picture;
}

// Wraps stored pixels in run-length packets: a run packet where two equal
// values follow each other, raw packets otherwise.
std::vector<uint8_t> packets(const std::vector<std::vector<uint8_t>>& values) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < values.size();) {
        // A packet header has 7 bits for the count less one, hence the stop at 128 pixels. The
        // values 7, 7, 7, 1 give 0x82 7 for the run and then 0x00 1.
        if (i + 1 < values.size() && values[i] == values[i + 1]) {
            size_t n = 2;
            while (i + n < values.size() && n < 128 && values[i + n] == values[i]) ++n;
            out.push_back(uint8_t(0x80 | (n - 1)));
            out.insert(out.end(), values[i].begin(), values[i].end());
            i += n;
        } else {
            // A zero header is a raw packet of one pixel; unequal neighbours are not gathered into
            // longer raw packets.
            out.push_back(0);
            out.insert(out.end(), values[i].begin(), values[i].end());
            ++i;
        }
    }
    return out;
}

// Stored pixels as the file holds them: in packets, or one after another.
std::vector<uint8_t> storedPixels(const std::vector<std::vector<uint8_t>>& values, bool rle) {
    if (rle) return packets(values);
    std::vector<uint8_t> out;
    for (const auto& v : values) out.insert(out.end(), v.begin(), v.end());
    return out;
}

TEST(TgaDecoder, TrueColourDepthsOriginsAndRunLength) {
    for (uint8_t bits : {15, 16, 24, 32}) {
        for (uint8_t origin : {0x00, 0x20, 0x10, 0x30}) {
            for (bool rle : {false, true}) {
                SCOPED_TRACE(std::to_string(bits) + " bits, origin " + std::to_string(origin) +
                             (rle ? ", RLE" : ""));
                TgaFixture fixture;
                fixture.imageType = rle ? 10 : 2;
                fixture.pixelBits = bits;
                // The low four bits of the descriptor give the number of alpha bits per pixel: 8
                // at 32 bits, 1 at 16, otherwise none. They must agree with the depth, as a 24-bit
                // file that declares alpha is not accepted.
                fixture.descriptor = uint8_t(origin | (bits == 32 ? 8 : bits == 16 ? 1 : 0));
                std::vector<std::vector<uint8_t>> values;
                for (auto [x, y] : fileOrder(origin, 3, 2)) {
                    Rgba c = colourAt(x, y);
                    values.push_back(stored(c.r, c.g, c.b, c.a, bits));
                }
                fixture.pixels = storedPixels(values, rle);
                Picture picture = load(makeTga(fixture));
                const RasterImage& image = picture.raster();
                ASSERT_EQ(image.width, 3u);
                ASSERT_EQ(image.height, 2u);
                ASSERT_EQ(image.bpp, 24u);
                // Alpha is expected at 16 and 32 bits, and must be absent at 15 and 24.
                ASSERT_EQ(image.alpha.empty(), bits < 16 || bits == 24);
                for (uint32_t y = 0; y < 2; ++y) {
                    for (uint32_t x = 0; x < 3; ++x) {
                        Rgba c = colourAt(x, y);
                        const uint8_t* p = image.row(y) + 3 * x;
                        if (bits <= 16) {
                            // The low three bits are lost in the file, so 40 comes back as 41 and
                            // 200 as 206.
                            EXPECT_EQ(p[0], fiveBit(c.r));
                            EXPECT_EQ(p[1], fiveBit(c.g));
                            EXPECT_EQ(p[2], fiveBit(c.b));
                        } else {
                            EXPECT_EQ(p[0], c.r);
                            EXPECT_EQ(p[1], c.g);
                            EXPECT_EQ(p[2], c.b);
                        }
                        if (!image.alpha.empty()) {
                            EXPECT_EQ(image.alpha[y * 3 + x], c.a);
                        }
                    }
                }
            }
        }
    }
}

TEST(TgaDecoder, ColourMappedAndGrey) {
    for (uint8_t entryBits : {15, 16, 24, 32}) {
        for (bool rle : {false, true}) {
            SCOPED_TRACE(std::to_string(entryBits) + "-bit map" + (rle ? ", RLE" : ""));
            // Four map entries starting at index 10, the picture uses 10..13.
            TgaFixture fixture;
            fixture.imageType = rle ? 9 : 1;
            fixture.colorMapType = 1;
            // Pixel values count from palette entry 0, not from the first stored entry, so the
            // first colour in the file must land in palette[10] and the entries before it stay
            // black.
            fixture.mapFirst = 10;
            fixture.mapLength = 4;
            fixture.mapEntryBits = entryBits;
            fixture.pixelBits = 8;
            fixture.descriptor = 0x20;
            // A non-empty id pushes the map 11 bytes further on, which the decoder has to skip.
            fixture.id = "an image id";
            const Rgba map[4] = {{255, 0, 0, 255}, {0, 255, 0, 0}, {0, 0, 255, 255}, {200, 100, 50, 0}};
            for (const Rgba& c : map) {
                auto v = stored(c.r, c.g, c.b, c.a, entryBits);
                fixture.map.insert(fixture.map.end(), v.begin(), v.end());
            }
            const std::vector<uint8_t> indices = {10, 11, 12, 13, 13, 13};
            std::vector<std::vector<uint8_t>> values;
            for (uint8_t i : indices) values.push_back({i});
            fixture.pixels = rle ? packets(values) : indices;
            Picture picture = load(makeTga(fixture));
            const RasterImage& image = picture.raster();
            ASSERT_EQ(image.bpp, 8u);
            EXPECT_EQ(image.pixels, indices);
            for (int k = 0; k < 4; ++k) {
                const Rgba& c = map[k];
                PaletteEntry want = entryBits <= 16
                                        ? PaletteEntry{fiveBit(c.r), fiveBit(c.g), fiveBit(c.b)}
                                        : PaletteEntry{c.r, c.g, c.b};
                EXPECT_EQ(image.palette[10 + k], want) << k;
            }
            EXPECT_EQ(image.palette[0], (PaletteEntry{0, 0, 0}));
            if (entryBits == 32) {
                // Each pixel takes the alpha of its map entry: indices 10 to 13 carry 255, 0, 255,
                // 0, and the last three pixels all use 13. Entries of 16 bits have a top bit as
                // well, but no alpha is expected from them.
                EXPECT_EQ(image.alpha, (std::vector<uint8_t>{255, 0, 255, 0, 0, 0}));
            } else {
                EXPECT_TRUE(image.alpha.empty());
            }
        }
    }
    for (bool rle : {false, true}) {
        TgaFixture fixture;
        fixture.imageType = rle ? 11 : 3;
        fixture.pixelBits = 8;
        fixture.footer = true;
        // Stored bottom row first.
        fixture.pixels = rle ? std::vector<uint8_t>{0x82, 7, 2, 1, 2, 3} : std::vector<uint8_t>{7, 7, 7, 1, 2, 3};
        Picture picture = load(makeTga(fixture));
        ASSERT_EQ(picture.GetBpp(), 8u);
        EXPECT_TRUE(picture.raster().hasGreyPalette());
        // With descriptor 0 the first stored row, 7 7 7, is the bottom one. In the packet form
        // 0x82 is a run of three and 0x02 a raw packet of three.
        EXPECT_EQ(picture.raster().pixels, (std::vector<uint8_t>{1, 2, 3, 7, 7, 7}));
    }
}

// Grey and alpha, 16 bits a pixel (grey level first): read as the grey
// picture, the alpha dropped, raw and run-length, from every origin.
TEST(TgaDecoder, GreyWithAlphaIsReadAsGrey) {
    for (uint8_t origin : {0x00, 0x20, 0x10, 0x30}) {
        for (bool rle : {false, true}) {
            SCOPED_TRACE(std::to_string(origin) + (rle ? ", RLE" : ""));
            TgaFixture fixture;
            fixture.imageType = rle ? 11 : 3;
            fixture.pixelBits = 16;
            fixture.descriptor = uint8_t(origin | 8);
            std::vector<std::vector<uint8_t>> values;
            for (auto [x, y] : fileOrder(origin, 3, 2)) {
                // The first row repeats a value so that a run packet is made.
                const uint8_t grey = y == 0 && x < 2 ? 50 : uint8_t(20 + 70 * x + 35 * y);
                // The alpha differs from column to column, so a decoder that took the second byte
                // for grey would not match the pixels expected below.
                values.push_back({grey, uint8_t(x * 100)});
            }
            fixture.pixels = storedPixels(values, rle);
            Picture picture = load(makeTga(fixture));
            const RasterImage& image = picture.raster();
            ASSERT_EQ(image.bpp, 8u);
            EXPECT_TRUE(image.hasGreyPalette());
            EXPECT_TRUE(image.alpha.empty());
            EXPECT_EQ(image.pixels, (std::vector<uint8_t>{50, 50, 160, 55, 125, 195}));
        }
    }
}

// Run-length packets may cross rows; one that passes the last pixel is cut.
TEST(TgaDecoder, PacketsCrossRowsAndAreCutAtTheEnd) {
    TgaFixture fixture;
    fixture.imageType = 11;
    fixture.pixelBits = 8;
    fixture.descriptor = 0x20;
    fixture.pixels = {0x83, 9, 0x84, 5};  // 4 x 9, then 5 x 5 where only 2 fit
    Picture picture = load(makeTga(fixture));
    // The run of four fills the first row and spills one pixel into the second, leaving room for
    // two of the next run.
    EXPECT_EQ(picture.raster().pixels, (std::vector<uint8_t>{9, 9, 9, 9, 5, 5}));
}

// The acceptance test: files of other formats, text, noise and truncated
// TGA files are never taken for a TGA.
TEST(TgaDecoder, StrictAcceptance) {
    std::vector<test::NamedBytes> samples = test::otherFormatSamples();
    for (const char* format : {"bmp", "ico", "pcx", "wbmp"}) {
        for (const auto& entry : std::filesystem::directory_iterator(
                 test::sourceDir() / "tests/fuzz/corpus" / format))
            samples.push_back({entry.path().filename().string(), test::readFile(entry.path().string())});
    }
    for (const auto& sample : samples) {
        RasterImage image;
        std::string error;
        // The empty error matters as much as the refusal: it says the file is not a TGA at all,
        // rather than a damaged one.
        EXPECT_FALSE(decodeTga(sample.data, image, error)) << sample.name;
        EXPECT_EQ(error, "") << sample.name;
    }

    TgaFixture good;
    // 3 x 2 pixels of 3 bytes make 18. This file must decode before the cases alter it, so that a
    // refusal can be put down to the one change.
    good.pixels.assign(18, 0x40);
    const std::vector<uint8_t> valid = makeTga(good);
    RasterImage image;
    std::string error;
    ASSERT_TRUE(decodeTga(valid, image, error)) << error;
    struct Case {
        const char* name;
        void (*change)(TgaFixture&);
    } inconsistent[] = {
        {"colour map type 2", [](TgaFixture& s) { s.colorMapType = 2; }},
        {"image type 4", [](TgaFixture& s) { s.imageType = 4; }},
        {"image type 0 (no image)", [](TgaFixture& s) { s.imageType = 0; }},
        {"colour-mapped without a map", [](TgaFixture& s) { s.imageType = 1, s.pixelBits = 8; }},
        {"grey with a map",
         [](TgaFixture& s) {
             // The one-entry map really is supplied, 3 bytes at 24 bits, so the file is not
             // refused for want of map data.
             s.imageType = 3, s.pixelBits = 8, s.colorMapType = 1, s.mapLength = 1,
             s.mapEntryBits = 24, s.map = {1, 2, 3};
         }},
        {"map length without a map", [](TgaFixture& s) { s.mapLength = 3; }},
        {"map entry size 8", [](TgaFixture& s) { s.colorMapType = 1, s.mapLength = 1, s.mapEntryBits = 8; }},
        {"map of 300 entries for 8-bit indices",
         [](TgaFixture& s) {
             // 300 entries of 3 bytes are 900, all present; the fault is that an 8-bit index
             // reaches no further than 256 entries.
             s.imageType = 1, s.pixelBits = 8, s.colorMapType = 1, s.mapLength = 300,
             s.mapEntryBits = 24, s.map.assign(900, 0);
         }},
        {"true colour at 8 bits", [](TgaFixture& s) { s.pixelBits = 8; }},
        {"true colour at 12 bits", [](TgaFixture& s) { s.pixelBits = 12; }},
        {"grey at 24 bits", [](TgaFixture& s) { s.imageType = 3, s.pixelBits = 24; }},
        {"grey at 15 bits", [](TgaFixture& s) { s.imageType = 3, s.pixelBits = 15; }},
        {"interleaved rows", [](TgaFixture& s) { s.descriptor = 0x40; }},
        {"alpha bits at 24 bits", [](TgaFixture& s) { s.descriptor = 8; }},
        {"zero width", [](TgaFixture& s) { s.width = 0; }},
        {"zero height", [](TgaFixture& s) { s.height = 0; }},
    };
    for (const Case& c : inconsistent) {
        TgaFixture fixture = good;
        c.change(fixture);
        EXPECT_FALSE(decodeTga(makeTga(fixture), image, error)) << c.name;
        EXPECT_EQ(error, "") << c.name;
    }
    // A consistent header with too little data is a broken TGA, never a picture.
    for (size_t length = 0; length < valid.size(); ++length) {
        std::vector<uint8_t> cut(valid.begin(), valid.begin() + length);
        EXPECT_FALSE(decodeTga(cut, image, error)) << length;
        // Below 18 bytes there is no full header to judge, so the file is not claimed. From 18 to
        // 35 the header is sound and the 18 pixel bytes are incomplete, which calls for a message.
        EXPECT_EQ(error, length < 18 ? "" : "pixel data is truncated") << length;
    }
    TgaFixture rle = good;
    rle.imageType = 10;
    // 0x85 is a run of six, which takes a header and 3 colour bytes; with 3 bytes in all, even the
    // smallest possible encoding does not fit.
    rle.pixels = {0x85, 1, 2};  // shorter than the one packet six pixels need
    EXPECT_FALSE(decodeTga(makeTga(rle), image, error));
    EXPECT_EQ(error, "pixel data is truncated");
    // Here 7 bytes pass that minimum: the run gives five pixels, then the raw packet for the sixth
    // has 2 of its 3 bytes. The shortage shows up during unpacking and has its own message.
    rle.pixels = {0x84, 1, 2, 3, 0x00, 4, 5};
    EXPECT_FALSE(decodeTga(makeTga(rle), image, error));
    EXPECT_EQ(error, "run-length pixel data is truncated");
    TgaFixture huge = good;
    // The file still holds 18 pixel bytes, so the expected message also fixes the order of the
    // checks: the size limit comes before the data length.
    huge.width = 65535, huge.height = 65535;
    EXPECT_FALSE(decodeTga(makeTga(huge), image, error));
    EXPECT_EQ(error, "picture size 65535 x 65535 is over the limit");
}

TEST(TgaDecoder, MatchesImageMagick) {
    if (const std::string why = test::toolMissing("convert"); !why.empty()) GTEST_SKIP() << why;
    test::ScratchDir dir;
    const std::string source = dir.file("source.ppm");
    // The gradient changes down the rows and the sine factor across the columns, and 7 differs
    // from 5, so flipped, mirrored or swapped axes would show.
    ASSERT_TRUE(test::runConvert("-size 7x5 gradient:'#ff8000-#0040c0' -fx 'u*(0.5+0.5*sin(i*2))' " + source));
    // Mapped and grey files must stay at 8 bits. The 32-bit ones load as 24, since alpha is held
    // apart from the colours; it varies by column in one and by row in the other.
    ASSERT_NO_FATAL_FAILURE(test::expectLoadsAsImageMagickReads(
        dir, source, {
            {"", "rgb24.tga", 24},
            {"-compress RLE", "rle24.tga", 24},
            {"-colors 20 -type palette", "mapped.tga", 8},
            {"-colors 20 -type palette -compress RLE", "mapped-rle.tga", 8},
            {"-type grayscale", "grey.tga", 8},
            {"-type grayscale -compress RLE", "grey-rle.tga", 8},
            {"-alpha on -channel A -fx 'i/7' +channel", "rgba32.tga", 24},
            {"-alpha on -channel A -fx 'j/5' +channel -compress RLE", "rgba32-rle.tga", 24},
            {"-orient TopLeft", "topleft.tga", 24},
        },
        FORMAT_TGA, 7, 5, test::AlphaCheck::WhenHeld));
}

}  // namespace
}  // namespace picarta
