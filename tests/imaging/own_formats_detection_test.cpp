// Detection order among the formats without a strong signature: a file that
// two decoders accept goes to the one tried first, and the format code says
// which one that was.
#include <gtest/gtest.h>

#include "decoders.h"
#include "image_fixtures.h"
#include "own_decoder_fixtures.h"
#include "picture.h"
#include "test_support.h"

namespace picarta {
namespace {

using test::Bytes;

// 21 bytes that are a 1 x 1 24-bit TGA and, read as a WBMP, a 2 x 17 picture
// whose 17 rows are the TGA header's last 14 bytes and its pixel.
std::vector<uint8_t> tgaAndWbmp() {
    Bytes b;
    b.u8(0).u8(0).u8(2);           // TGA: no id, no map, true colour / WBMP: type 0, header 0, width 2
    b.u16(17).u16(0).u8(0);        // map first entry 17 (unused) / WBMP height 17
    b.u16(0).u16(0).u16(1).u16(1).u8(24).u8(0);
    b.u8(0x30).u8(0x20).u8(0x10);  // blue, green, red
    return b.data;
}

// A version 1 PCX of 8 x 4 pixels whose header is also a 2 x 2 colour-mapped
// TGA: PCX's version, encoding and bits per pixel are TGA's map type, image
// type and first map entry; the PCX palette holds the TGA id, map and pixels.
std::vector<uint8_t> tgaAndPcx() {
    Bytes b;
    b.u8(0x0A).u8(1).u8(1).u8(1);  // id length 10, map type 1, type 1 / PCX 1.0, RLE, 1 bit
    b.u16(0x0100).u16(0x1800);     // xMin 256, yMin 6144 / map first 1, length 1, 24-bit entries
    b.u16(0x0107).u16(0x1803);     // xMax, yMax: 8 x 4 / TGA origin
    b.u16(2).u16(2);               // PCX dpi / TGA 2 x 2
    b.u8(8).u8(0x20);              // TGA 8 bits per pixel, top-left origin
    b.text("Picarta!!!");          // TGA id
    b.u8(0x33).u8(0x66).u8(0x99);  // TGA map entry 1: red 0x99, green 0x66, blue 0x33
    b.bytes({1, 1, 1, 1});         // TGA pixels
    b.fill(64 - b.size(), 0x11);   // rest of the PCX palette
    b.u8(0).u8(1).u16(2).u16(1);   // PCX: 1 plane, 2 bytes per line
    b.fill(128 - b.size(), 0);
    b.bytes({0x80, 0, 0x01, 0, 0xFF & 0x3F, 0, 0x01, 0x80});  // four scan lines
    return b.data;
}

TEST(DetectionOrder, TgaComesBeforeWbmp) {
    const std::vector<uint8_t> file = tgaAndWbmp();
    Picture picture;
    ASSERT_TRUE(picture.LoadFromMemory(file, 0)) << picture.lastError();
    EXPECT_EQ(picture.GetType(), FORMAT_TGA);
    EXPECT_EQ(picture.GetWidth(), 1u);
    EXPECT_EQ(picture.raster().pixels, (std::vector<uint8_t>{0x10, 0x20, 0x30}));
    // The same bytes asked for as a WBMP are one.
    ASSERT_TRUE(picture.LoadFromMemory(file, FORMAT_WBMP)) << picture.lastError();
    EXPECT_EQ(picture.GetType(), FORMAT_WBMP);
    EXPECT_EQ(picture.GetWidth(), 2u);
    EXPECT_EQ(picture.GetHeight(), 17u);
}

TEST(DetectionOrder, TgaComesBeforePcx) {
    const std::vector<uint8_t> file = tgaAndPcx();
    Picture picture;
    ASSERT_TRUE(picture.LoadFromMemory(file, 0)) << picture.lastError();
    EXPECT_EQ(picture.GetType(), FORMAT_TGA);
    EXPECT_EQ(picture.GetWidth(), 2u);
    EXPECT_EQ(picture.GetBpp(), 8u);
    EXPECT_EQ(picture.raster().pixels, (std::vector<uint8_t>{1, 1, 1, 1}));
    EXPECT_EQ(picture.raster().palette[1], (PaletteEntry{0x99, 0x66, 0x33}));
    ASSERT_TRUE(picture.LoadFromMemory(file, FORMAT_PCX)) << picture.lastError();
    EXPECT_EQ(picture.GetType(), FORMAT_PCX);
    EXPECT_EQ(picture.GetWidth(), 8u);
    EXPECT_EQ(picture.GetHeight(), 4u);
    EXPECT_EQ(picture.GetBpp(), 1u);
    EXPECT_EQ(picture.raster().pixels[0], 1);
    EXPECT_EQ(picture.raster().pixels[1], 0);
}

// A signature decides before any looser test: a BMP or an icon whose bytes
// after the signature happen to look like another format still goes to BMP
// or ICO, and asking for another format's decoder does not make it one.
TEST(DetectionOrder, SignaturesWinAndCodesNameTheDecoder) {
    Bytes bmp;
    bmp.text("BM").u32(14 + 40 + 4).u32(0).u32(14 + 40);
    bmp.u32(40).i32(1).i32(1).u16(1).u16(24).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0);
    bmp.bytes({1, 2, 3, 0});
    Picture picture;
    ASSERT_TRUE(picture.LoadFromMemory(bmp.data, 0)) << picture.lastError();
    EXPECT_EQ(picture.GetType(), FORMAT_BMP);
    for (int other : {FORMAT_ICO, FORMAT_TGA, FORMAT_PCX, FORMAT_WBMP}) {
        EXPECT_FALSE(picture.LoadFromMemory(bmp.data, other)) << other;
        EXPECT_EQ(picture.GetType(), FORMAT_BMP) << "a failed load keeps the picture";
    }
    // An icon directory entry of a 1 x 1 24-bit bitmap: also the start of a
    // plausible WBMP (type 0, header 0, width 1)? No: its height byte is 0.
    Bytes ico;
    ico.u16(0).u16(1).u16(1).bytes({1, 1, 0, 0}).u16(1).u16(24).u32(40 + 4 + 4).u32(22);
    ico.u32(40).i32(1).i32(2).u16(1).u16(24).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0);
    ico.bytes({1, 2, 3, 0, 0, 0, 0, 0});
    ASSERT_TRUE(picture.LoadFromMemory(ico.data, 0)) << picture.lastError();
    EXPECT_EQ(picture.GetType(), FORMAT_ICO);
    EXPECT_FALSE(picture.LoadFromMemory(ico.data, FORMAT_WBMP));
    EXPECT_FALSE(picture.LoadFromMemory(ico.data, FORMAT_TGA));
}

TEST(DetectionOrder, TextAndNoiseAreNoPicture) {
    test::Silence silence;
    for (const auto& sample : test::otherFormatSamples()) {
        if (sample.name.rfind("text", 0) != 0 && sample.name.rfind("noise", 0) != 0 &&
            sample.name != "csv" && sample.name != "blank-lines" && sample.name != "zeros")
            continue;
        Picture picture;
        EXPECT_FALSE(picture.LoadFromMemory(sample.data, 0, "notes.jpg")) << sample.name;
        EXPECT_FALSE(picture.IsValid());
        EXPECT_EQ(picture.GetType(), FORMAT_NONE);
    }
    silence.expectNothingPrinted();
}

// Files ImageMagick writes, of every format: the ones of our formats go to
// their own decoder, and neither TGA nor WBMP, which have no signature,
// takes any other.
TEST(DetectionOrder, FilesImageMagickWrites) {
    if (const std::string why = test::toolMissing("convert"); !why.empty()) GTEST_SKIP() << why;
    test::ScratchDir dir;
    const auto samples = test::imageMagickSamples(dir.path().string());
    ASSERT_GT(samples.size(), 50u);
    auto endsWith = [](const std::string& s, const std::string& end) {
        return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
    };
    const struct {
        const char* extension;
        FormatCode code;
    } own[] = {{".bmp", FORMAT_BMP}, {".ico", FORMAT_ICO}, {".tga", FORMAT_TGA},
               {".pcx", FORMAT_PCX}, {".wbmp", FORMAT_WBMP}};
    for (const auto& sample : samples) {
        SCOPED_TRACE(sample.name);
        FormatCode expected = FORMAT_NONE;
        for (const auto& o : own)
            if (endsWith(sample.name, o.extension)) expected = o.code;
        if (expected != FORMAT_NONE) {
            Picture picture;
            ASSERT_TRUE(picture.LoadFromMemory(sample.data, 0)) << picture.lastError();
            EXPECT_EQ(picture.GetType(), expected);
        }
        RasterImage image;
        std::string error;
        if (expected != FORMAT_TGA) {
            EXPECT_FALSE(decodeTga(sample.data, image, error));
            EXPECT_EQ(error, "");
        }
        if (expected != FORMAT_WBMP) {
            EXPECT_FALSE(decodeWbmp(sample.data, image, error));
            EXPECT_EQ(error, "");
        }
    }
}

}  // namespace
}  // namespace picarta
