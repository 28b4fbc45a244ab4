/*
 * Builds small PCX files in memory and checks the raster that decoding them gives, or the message
 * with which they are refused. A PcxFixture describes one file: scanLines works out its raw rows
 * from a formula, pcxRle compresses them where wanted, and makePcx puts the header in front and
 * the optional palette behind. The layout fields have to be set before scanLines runs, because
 * line length and bit packing come from them. The tests repeat the same formulas to know the
 * expected pixels, so generator and checks must change together. The last test compares with
 * ImageMagick and is skipped without its convert tool.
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

// The defaults describe a 9 x 3 picture of 8-bit indices, so a case sets only the fields it is
// about. The edges are inclusive: the width is xMax - xMin + 1.
struct PcxFixture {
    uint8_t version = 5, encoding = 1, bits = 8, planes = 1;
    uint16_t xMin = 0, yMin = 0, xMax = 8, yMax = 2;  // 9 x 3
    uint16_t hDpi = 0, vDpi = 0;
    uint16_t bytesPerLine = 0;  // 0: the smallest even count
    std::array<PaletteEntry, 16> headerPalette{};
    std::vector<uint8_t> body;   // as stored
    std::vector<PaletteEntry> vgaPalette;  // written with its marker when not empty
};

// Bytes of one plane's row. Unless the fixture gives a count, the row is rounded up to whole bytes
// and then to an even number: 9 pixels of 1 bit take 2, of 2 bits 3 and so 4, of 8 bits 9 and so
// 10. A given count is used as it is, which lets a case store one that is too small.
uint16_t lineBytes(const PcxFixture& s) {
    if (s.bytesPerLine) return s.bytesPerLine;
    unsigned bytes = ((s.xMax - s.xMin + 1) * s.bits + 7) / 8;
    return uint16_t(bytes + (bytes & 1));
}

std::vector<uint8_t> makePcx(const PcxFixture& s) {
    Bytes b;
    b.u8(0x0A).u8(s.version).u8(s.encoding).u8(s.bits);
    b.u16(s.xMin).u16(s.yMin).u16(s.xMax).u16(s.yMax).u16(s.hDpi).u16(s.vDpi);
    // All 16 entries are written whatever the depth, because the header has a fixed size.
    for (const PaletteEntry& e : s.headerPalette) b.u8(e.r).u8(e.g).u8(e.b);
    b.u8(0).u8(s.planes).u16(lineBytes(s)).u16(1).u16(0).u16(0);
    // The fields so far take 4 + 12 + 48 + 10 = 74 bytes, and 54 zeros fill the header up to the
    // 128 bytes after which the body starts.
    b.fill(54, 0);
    b.append(s.body);
    // The large palette goes last, behind the body. With 256 entries its marker stands 769 bytes
    // before the end of the file.
    if (!s.vgaPalette.empty()) {
        b.u8(0x0C);
        for (const PaletteEntry& e : s.vgaPalette) b.u8(e.r).u8(e.g).u8(e.b);
    }
    return b.data;
}

// PCX run-length coding: runs of up to 63 equal bytes, and single bytes of
// 0xC0 and above as runs of one.
std::vector<uint8_t> pcxRle(const std::vector<uint8_t>& raw) {
    std::vector<uint8_t> out;
    // The input is the whole picture, so a run may cross the end of a plane or a scan line.
    for (size_t i = 0; i < raw.size();) {
        size_t n = 1;
        while (i + n < raw.size() && n < 63 && raw[i + n] == raw[i]) ++n;
        // The top two bits mark a run and the low six hold its length, hence the limit of 63. A
        // lone byte of 0xC0 or more would itself read as a run mark, so it needs a length in
        // front: 7, 7, 0xC5 becomes 0xC2, 7, 0xC1, 0xC5.
        if (n > 1 || raw[i] >= 0xC0) out.push_back(uint8_t(0xC0 | n));
        out.push_back(raw[i]);
        i += n;
    }
    return out;
}

// These must agree with the default edges of PcxFixture, since scanLines fills W x H pixels
// without looking at the edges.
constexpr uint32_t W = 9, H = 3;

// Without the modulo the largest value is 8 * 7 + 2 * 3 = 62, so a picture of 256 colours uses
// only low indices.
uint32_t indexAt(uint32_t x, uint32_t y, unsigned colours) { return (x * 7 + y * 3) % colours; }

// The stored scan lines of the test picture for one layout.
std::vector<uint8_t> scanLines(const PcxFixture& s, unsigned colours) {
    const uint16_t bpl = lineBytes(s);
    std::vector<uint8_t> raw;
    for (uint32_t y = 0; y < H; ++y) {
        // Planes alternate within a row: all planes of row 0 come first, then those of row 1, each
        // padded with zeros to the full line length.
        for (unsigned p = 0; p < s.planes; ++p) {
            std::vector<uint8_t> line(bpl, 0);
            for (uint32_t x = 0; x < W; ++x) {
                // True-colour samples wrap at 256: column 8 of plane 2 in row 0 is 160 + 120 =
                // 280, stored as 24. The checks cast in the same way.
                if (s.bits == 8 && s.planes >= 3) {
                    line[x] = uint8_t(x * 20 + p * 60 + y);
                } else if (s.bits == 1) {
                    // Plane p holds bit p of the index, with the leftmost pixel in the highest
                    // bit. With 16 colours, pixel 1 of row 0 has index 7, so bit 6 of the first
                    // byte is set in planes 0, 1 and 2 but not in plane 3.
                    line[x / 8] |= uint8_t(((indexAt(x, y, colours) >> p) & 1) << (7 - x % 8));
                } else {
                    unsigned perByte = 8 / s.bits;
                    // Packed pixels also fill a byte from its high end. At 2 bits, pixel 1 of row
                    // 0 has index 7 % 4 = 3 and is shifted left by 8 - 2 * 2 = 4, giving 0x30. At
                    // 8 bits the shift is 0.
                    line[x / perByte] |= uint8_t(indexAt(x, y, colours)
                                                 << (8 - s.bits * (x % perByte + 1)));
                }
            }
            raw.insert(raw.end(), line.begin(), line.end());
        }
    }
    return raw;
}

// Stays within a byte for all 16 entries, the last being 235, 115, 60, so the entries differ from
// one another.
PaletteEntry headerColour(size_t i) { return {uint8_t(10 + i * 15), uint8_t(250 - i * 9), uint8_t(i * 4)}; }

TEST(PcxDecoder, EveryLayoutAndPaletteSource) {
    const PaletteEntry ega[16] = {{0, 0, 0},       {0, 0, 170},     {0, 170, 0},     {0, 170, 170},
                                  {170, 0, 0},     {170, 0, 170},   {170, 85, 0},    {170, 170, 170},
                                  {85, 85, 85},    {85, 85, 255},   {85, 255, 85},   {85, 255, 255},
                                  {255, 85, 85},   {255, 85, 255},  {255, 255, 85},  {255, 255, 255}};
    // Where the expected colours come from. The 24-bit cases carry HEADER only to fill the field,
    // as their check ends before any palette is looked at.
    enum Source { HEADER, EGA, BLACK_WHITE, VGA, GREY };
    struct Case {
        const char* name;
        uint8_t version, encoding, bits, planes;
        // Depth of the decoded raster, not of the file: 2 and 3 planes of 1 bit are held as 4
        // bits, and four 8-bit planes as 24 bits with a separate alpha.
        uint32_t heldBpp;
        Source palette;
        bool equalHeaderEntries = false;
    } cases[] = {
        {"mono, header colours", 5, 1, 1, 1, 1, HEADER},
        {"mono, equal header colours", 5, 1, 1, 1, 1, BLACK_WHITE, true},
        {"mono, version 3", 3, 1, 1, 1, 1, BLACK_WHITE},
        {"4 planes of 1 bit", 5, 1, 1, 4, 4, HEADER},
        {"4 planes, version 3", 3, 1, 1, 4, 4, EGA},
        {"4 planes, version 0", 0, 1, 1, 4, 4, EGA},
        {"3 planes of 1 bit", 2, 1, 1, 3, 4, HEADER},
        {"2 planes of 1 bit", 5, 0, 1, 2, 4, HEADER},
        {"packed 2-bit", 5, 1, 2, 1, 4, HEADER},
        {"packed 4-bit", 4, 1, 4, 1, 4, HEADER},
        {"8-bit with palette", 5, 1, 8, 1, 8, VGA},
        {"8-bit uncompressed", 5, 0, 8, 1, 8, VGA},
        {"8-bit without palette", 5, 1, 8, 1, 8, GREY},
        {"24-bit", 5, 1, 8, 3, 24, HEADER},
        {"32-bit", 5, 1, 8, 4, 24, HEADER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PcxFixture fixture;
        fixture.version = c.version, fixture.encoding = c.encoding, fixture.bits = c.bits, fixture.planes = c.planes;
        // With equal entries the header gives no usable pair of colours, and black and white are
        // expected in their place.
        for (size_t i = 0; i < 16; ++i) fixture.headerPalette[i] = headerColour(c.equalHeaderEntries ? 0 : i);
        const unsigned colours = c.bits == 8 ? 256 : 1u << (c.bits * c.planes);
        std::vector<uint8_t> raw = scanLines(fixture, colours);
        fixture.body = c.encoding ? pcxRle(raw) : raw;
        if (c.palette == VGA)
            for (unsigned i = 0; i < 256; ++i) fixture.vgaPalette.push_back({uint8_t(i), uint8_t(i * 3), uint8_t(255 - i)});
        Picture picture;
        ASSERT_TRUE(picture.LoadFromMemory(makePcx(fixture), 0, "x.pcx")) << picture.lastError();
        EXPECT_EQ(picture.GetType(), FORMAT_PCX);
        const RasterImage& image = picture.raster();
        ASSERT_EQ(image.width, W);
        ASSERT_EQ(image.height, H);
        ASSERT_EQ(image.bpp, c.heldBpp);
        if (c.heldBpp == 24) {
            for (uint32_t y = 0; y < H; ++y)
                for (uint32_t x = 0; x < W; ++x)
                    for (unsigned p = 0; p < 3; ++p)
                        EXPECT_EQ(image.row(y)[3 * x + p], uint8_t(x * 20 + p * 60 + y));
            if (c.planes == 4) {
                // The fourth plane becomes one alpha byte per pixel. The byte checked belongs to
                // column 2 of row 1, 40 + 180 + 1 = 221.
                ASSERT_EQ(image.alpha.size(), size_t(W * H));
                EXPECT_EQ(image.alpha[W + 2], uint8_t(2 * 20 + 180 + 1));
            } else {
                EXPECT_TRUE(image.alpha.empty());
            }
            continue;
        }
        for (uint32_t y = 0; y < H; ++y)
            for (uint32_t x = 0; x < W; ++x) EXPECT_EQ(image.row(y)[x], indexAt(x, y, colours)) << x << "," << y;
        // The first 16 entries are compared, or fewer when the layout has fewer colours, so a mono
        // picture is checked for entries 0 and 1 only.
        for (unsigned i = 0; i < std::min(colours, 16u); ++i) {
            PaletteEntry want = c.palette == HEADER ? headerColour(i)
                                : c.palette == EGA  ? ega[i]
                                : c.palette == VGA  ? PaletteEntry{uint8_t(i), uint8_t(i * 3), uint8_t(255 - i)}
                                : c.palette == GREY ? PaletteEntry{uint8_t(i), uint8_t(i), uint8_t(i)}
                                : i == 0            ? PaletteEntry{0, 0, 0}
                                                    : PaletteEntry{255, 255, 255};
            EXPECT_EQ(image.palette[i], want) << i;
        }
        // Entry 200 lies beyond the 16 compared above and beyond the indices in the pixels. In the
        // stored palette its green is 600 wrapped to 88.
        if (colours == 256) {
            const PaletteEntry want = c.palette == GREY ? PaletteEntry{200, 200, 200}
                                                        : PaletteEntry{200, uint8_t(200 * 3), 55};
            EXPECT_EQ(image.palette[200], want);
        }
    }
}

TEST(PcxDecoder, RunsCrossLinesResolutionAndOrigin) {
    PcxFixture fixture;
    fixture.xMin = 100, fixture.xMax = 103, fixture.yMin = 7, fixture.yMax = 8;  // 4 x 2
    fixture.hDpi = 300, fixture.vDpi = 150;
    // Four 8-bit pixels make a line of 4 bytes, so the run of 6 fills row 0 and half of row 1. A
    // decoder that restarted its runs on each line would lose the last two fives.
    fixture.body = {0xC6, 5, 0xC2, 9};  // one run of 6 over the line end
    Picture picture;
    ASSERT_TRUE(picture.LoadFromMemory(makePcx(fixture), 0)) << picture.lastError();
    EXPECT_EQ(picture.GetWidth(), 4u);
    EXPECT_EQ(picture.raster().pixels, (std::vector<uint8_t>{5, 5, 5, 5, 5, 5, 9, 9}));
    EXPECT_EQ(picture.raster().xDpi, 300u);
    EXPECT_EQ(picture.raster().yDpi, 150u);
    // A resolution of 0 in the file is reported as 96. The same Picture is loaded again, so the
    // 300 of the first load has to be replaced.
    fixture.hDpi = 0, fixture.vDpi = 0;
    ASSERT_TRUE(picture.LoadFromMemory(makePcx(fixture), 0));
    EXPECT_EQ(picture.raster().xDpi, 96u);
}

TEST(PcxDecoder, BrokenAndForeignFiles) {
    PcxFixture good;
    // Three lines of 10 bytes. The value 1 is below 0xC0 and stands for itself in run-length data,
    // so the body is complete with either encoding.
    good.body.assign(30, 1);
    // Each change breaks one thing in a good file. An empty reason means that the decoder refuses
    // without setting a message.
    struct Case {
        const char* name;
        void (*change)(PcxFixture&);
        const char* reason;
    } cases[] = {
        {"version 6", [](PcxFixture& s) { s.version = 6; }, ""},
        {"encoding 2", [](PcxFixture& s) { s.encoding = 2; }, ""},
        {"3 bits per pixel", [](PcxFixture& s) { s.bits = 3; }, "unsupported 3 bits per pixel in 1 planes"},
        {"8 bits in 2 planes", [](PcxFixture& s) { s.planes = 2; }, "unsupported 8 bits per pixel in 2 planes"},
        {"right edge before left", [](PcxFixture& s) { s.xMin = 9; }, "picture size is empty"},
        {"short lines", [](PcxFixture& s) { s.bytesPerLine = 4; }, "bytes per line 4 too small for width 9"},
        {"short lines, 24-bit", [](PcxFixture& s) { s.planes = 3, s.bytesPerLine = 6; },
         "bytes per line 6 too small for width 9"},
        {"body cut", [](PcxFixture& s) { s.encoding = 0, s.body.resize(29); }, "pixel data is truncated"},
        {"run cut", [](PcxFixture& s) { s.body = {0xC5, 1, 0xC5}; }, "pixel data is truncated"},
        {"huge", [](PcxFixture& s) { s.xMax = 49999, s.yMax = 49999; },
         "picture size 50000 x 50000 is over the limit"},
        {"large but short", [](PcxFixture& s) { s.xMax = 9999, s.yMax = 9999; }, "pixel data is truncated"},
    };
    for (const Case& c : cases) {
        PcxFixture fixture = good;
        c.change(fixture);
        RasterImage image;
        std::string error;
        EXPECT_FALSE(decodePcx(makePcx(fixture), image, error)) << c.name;
        EXPECT_EQ(error, c.reason) << c.name;
    }
    RasterImage image;
    std::string error;
    // 100 bytes end inside the 128-byte header.
    std::vector<uint8_t> cutHeader = makePcx(good);
    cutHeader.resize(100);
    EXPECT_FALSE(decodePcx(cutHeader, image, error));
    EXPECT_EQ(error, "truncated header");
}

TEST(PcxDecoder, MatchesImageMagick) {
    if (const std::string why = test::toolMissing("convert"); !why.empty()) GTEST_SKIP() << why;
    test::ScratchDir dir;
    const std::string source = dir.file("source.ppm");
    // The divisors are the largest values of i, j and i + j in a 13 x 5 picture, so each channel
    // runs over its full range.
    ASSERT_TRUE(test::runConvert("-size 13x5 xc:black -channel R -fx 'i/12' -channel G -fx 'j/4' "
                                 "-channel B -fx '(i+j)/16' +channel " + source));
    // A fatal failure inside a helper only leaves the helper; this macro ends the test as well.
    ASSERT_NO_FATAL_FAILURE(test::expectLoadsAsImageMagickReads(
        dir, source, {
            {"", "rgb24.pcx", 24},
            {"-colors 40 -type palette", "pal8.pcx", 8},
            {"-colors 16 -type palette", "pal4.pcx", 8},
        },
        FORMAT_PCX, 13, 5, test::AlphaCheck::None));
    // ImageMagick writes no planar or packed files, but reads them. Not
    // compared: monochrome files, which ImageMagick 6 shows with 0 as white
    // (we follow the usual 0 = black), and version 3 files, for which it uses
    // the header palette where we use the standard EGA colours.
    struct Layout {
        const char* name;
        uint8_t version, bits, planes;
    } layouts[] = {
        {"planes4.pcx", 5, 1, 4}, {"planes3.pcx", 2, 1, 3}, {"packed2.pcx", 5, 2, 1},
        {"packed4.pcx", 5, 4, 1}, {"rgba.pcx", 5, 8, 4},
    };
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.name);
        PcxFixture fixture;
        fixture.version = l.version, fixture.bits = l.bits, fixture.planes = l.planes;
        for (size_t i = 0; i < 16; ++i) fixture.headerPalette[i] = headerColour(i);
        // Shifting by 8 * 4 = 32 bits would be undefined for the RGBA layout, so three planes and
        // more get 256. The planar layouts still come out right, as each plane takes just its own
        // bit of the index.
        fixture.body = pcxRle(scanLines(fixture, l.planes >= 3 ? 256u : 1u << (l.bits * l.planes)));
        const std::string path = dir.file(l.name);
        test::writeFile(path, makePcx(fixture));
        Picture picture;
        ASSERT_TRUE(picture.Load(path, 0)) << picture.lastError();
        EXPECT_EQ(test::rgbOf(picture.raster()), test::convertToRgb(path));
    }
}

}  // namespace
}  // namespace picarta
