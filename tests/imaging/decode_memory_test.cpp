// The memory a batch weighs its pictures by: from each format's header, at
// least what the decode then holds.

#include "decode_memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <png.h>
#include <vector>

#include "image_fixtures.h"
#include "own_decoder_fixtures.h"
#include "test_support.h"

namespace picarta {
namespace {

DecodeMemory memoryOf(const std::vector<uint8_t>& bytes, size_t* read = nullptr) {
    size_t given = 0;
    const DecodeMemory memory = estimatedDecodeMemory(test::readerOf(bytes, given), bytes.size());
    if (read) *read = given;
    return memory;
}

std::vector<uint8_t> png(uint32_t width, uint32_t height, int colourType, bool interlaced) {
    test::PngLayout layout;
    layout.width = width;
    layout.height = height;
    layout.colourType = colourType;
    layout.interlaced = interlaced;
    const int channels = colourType == PNG_COLOR_TYPE_RGB_ALPHA ? 4 : colourType == PNG_COLOR_TYPE_RGB ? 3 : 1;
    layout.samples.assign(size_t(width) * height * channels, 77);
    if (colourType == PNG_COLOR_TYPE_PALETTE) layout.palette.assign(256, PaletteEntry{1, 2, 3});
    return test::encodePng(layout);
}

std::vector<uint8_t> jpeg(uint32_t width, uint32_t height, bool progressive, int components) {
    test::JpegLayout layout;
    layout.width = width;
    layout.height = height;
    layout.progressive = progressive;
    layout.components = components;
    layout.inColourSpace = components == 1 ? 1 : 2;  // JCS_GRAYSCALE, JCS_RGB
    layout.samples.assign(size_t(width) * height * components, 90);
    return test::encodeJpeg(layout);
}

// The format, size and memory of a picture as its decode gives them: the
// estimate names the format and size the decoder finds and covers the file
// with the picture it holds, without counting many times over.
void expectCovers(const std::string& what, const std::vector<uint8_t>& bytes) {
    SCOPED_TRACE(what);
    test::LoadedPicture loaded = test::loadQuietly(bytes, what);
    ASSERT_TRUE(loaded.ok) << loaded.picture.lastError();
    const RasterImage& image = loaded.picture.raster();
    const DecodeMemory memory = memoryOf(bytes);
    EXPECT_EQ(memory.format, loaded.picture.GetType());
    EXPECT_EQ(memory.width, image.width);
    EXPECT_EQ(memory.height, image.height);
    EXPECT_EQ(memory.fileBytes, bytes.size());
    const uint64_t held = bytes.size() + image.pixels.size() + image.alpha.size();
    EXPECT_GE(memory.bytes, held);
    EXPECT_LE(memory.bytes, bytes.size() + 12 * uint64_t(image.width) * image.height);
}

TEST(DecodeMemory, CoversWhatEveryFormatsDecodeHolds) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool streamable;
    } cases[] = {
        {"PNG RGB", png(64, 40, PNG_COLOR_TYPE_RGB, false), true},
        {"PNG RGBA interlaced", png(64, 40, PNG_COLOR_TYPE_RGB_ALPHA, true), false},
        {"PNG palette", png(64, 40, PNG_COLOR_TYPE_PALETTE, false), true},
        {"JPEG sequential", jpeg(96, 64, false, 3), true},
        {"JPEG progressive", jpeg(96, 64, true, 3), true},
        {"JPEG grey", jpeg(96, 64, false, 1), true},
    };
    for (const Case& c : cases) {
        expectCovers(c.what, c.bytes);
        EXPECT_EQ(memoryOf(c.bytes).streamable, c.streamable) << c.what;
    }
    // A progressive picture counts the coefficients libjpeg would keep: two
    // bytes a sample, 1.5 samples a pixel in 4:2:0.
    const DecodeMemory sequential = memoryOf(cases[3].bytes), progressive = memoryOf(cases[4].bytes);
    EXPECT_EQ(progressive.bytes - progressive.fileBytes,
              sequential.bytes - sequential.fileBytes + 96 * 64 * 3);

    test::ScratchDir dir;
    const std::vector<test::NamedBytes> samples = test::imageMagickSamples(dir.path().string());
    if (samples.empty()) GTEST_SKIP() << "ImageMagick's convert is not here";
    for (const test::NamedBytes& sample : samples) {
        expectCovers(sample.name, sample.data);
        EXPECT_EQ(memoryOf(sample.data).streamable,
                  memoryOf(sample.data).format == FORMAT_JPEG || memoryOf(sample.data).format == FORMAT_PNG)
            << sample.name;
    }
}

// Few bytes may declare a large picture, which the decoder then fills; one
// over the picture limit is refused before anything is allocated.
TEST(DecodeMemory, TheHeaderNotTheLengthTellsTheCost) {
    std::vector<uint8_t> large = png(1, 1, PNG_COLOR_TYPE_RGB, false);
    const uint8_t side[4] = {0, 0, 0x27, 0x10};  // 10000
    std::copy(side, side + 4, large.begin() + 16);
    std::copy(side, side + 4, large.begin() + 20);
    const DecodeMemory costly = memoryOf(large);
    EXPECT_EQ(costly.width, 10000u);
    EXPECT_GE(costly.bytes, uint64_t(10000) * 10000 * 3);

    std::vector<uint8_t> over = large;
    over[18] = 0xC3, over[19] = 0x50;  // 50000 x 10000
    const DecodeMemory refused = memoryOf(over);
    EXPECT_EQ(refused.format, FORMAT_PNG);
    EXPECT_EQ(refused.width, 0u);
    EXPECT_EQ(refused.bytes, over.size());

    // A TIFF's directory: a grey picture is read as stored, an RGB one
    // through a raster of 32 bits a pixel.
    for (const auto& [photometric, samples, perPixel] :
         {std::tuple{1u, 1u, 1u}, std::tuple{2u, 3u, 8u}}) {
        test::Bytes tiff;
        tiff.u8('I').u8('I').u16(42).u32(8).u16(4);
        tiff.u16(256).u16(4).u32(1).u32(3000);
        tiff.u16(257).u16(4).u32(1).u32(2000);
        tiff.u16(262).u16(3).u32(1).u32(photometric);
        tiff.u16(277).u16(3).u32(1).u32(samples);
        tiff.u32(0);
        const DecodeMemory memory = memoryOf(tiff.data);
        EXPECT_EQ(memory.format, FORMAT_TIFF);
        EXPECT_EQ(memory.bytes, tiff.size() + uint64_t(3000) * 2000 * perPixel) << photometric;
    }
}

TEST(DecodeMemory, OtherFilesCountTheirLengthAndNoMoreIsRead) {
    const std::vector<uint8_t> text(5000, 'x');
    const DecodeMemory unknown = memoryOf(text);
    EXPECT_EQ(unknown.format, FORMAT_NONE);
    EXPECT_EQ(unknown.bytes, 2 * text.size());
    EXPECT_EQ(memoryOf({}).bytes, 0u);

    // A JPEG's frame after 200 KiB of metadata is still found; the head goes
    // no further than it must.
    std::vector<uint8_t> picture = jpeg(96, 64, false, 3);
    std::vector<uint8_t> segments;
    for (int i = 0; i < 4; ++i) {
        segments.insert(segments.end(), {0xFF, 0xEF, 0xEA, 0x62});
        segments.insert(segments.end(), 60000, 0x55);
    }
    picture.insert(picture.begin() + 2, segments.begin(), segments.end());
    size_t read = 0;
    EXPECT_EQ(memoryOf(picture, &read).width, 96u);
    EXPECT_LT(read, size_t(250000));
}

}  // namespace
}  // namespace picarta
