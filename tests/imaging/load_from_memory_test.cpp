// A picture decoded from bytes in memory is the picture its file gives:
// the same decoder chosen, the same pixels, the same refusal in the same
// words (the build decodes sources that way, after reading them itself).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image_fixtures.h"
#include "own_decoder_fixtures.h"
#include "picture.h"
#include "test_support.h"

namespace picarta {
namespace {

void expectSameRaster(const RasterImage& fromMemory, const RasterImage& fromFile) {
    EXPECT_EQ(fromMemory.width, fromFile.width);
    EXPECT_EQ(fromMemory.height, fromFile.height);
    EXPECT_EQ(fromMemory.bpp, fromFile.bpp);
    EXPECT_TRUE(fromMemory.pixels == fromFile.pixels) << "the pixels differ";
    EXPECT_EQ(fromMemory.palette, fromFile.palette);
    EXPECT_TRUE(fromMemory.alpha == fromFile.alpha) << "the alpha differs";
    EXPECT_EQ(fromMemory.xDpi, fromFile.xDpi);
    EXPECT_EQ(fromMemory.yDpi, fromFile.yDpi);
}

TEST(LoadFromMemory, GivesWhatLoadingTheFileGives) {
    struct Case {
        std::string name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    for (test::NamedBytes& sample : test::otherFormatSamples())
        cases.push_back({sample.name, std::move(sample.data)});
    test::PngLayout png;
    png.width = 5;
    png.height = 3;
    png.colourType = 2;  // RGB
    for (uint32_t i = 0; i < 5 * 3 * 3; ++i) png.samples.push_back(uint16_t(i * 17 % 256));
    const std::vector<uint8_t> pngBytes = test::encodePng(png);
    cases.push_back({"RGB PNG", pngBytes});
    cases.push_back({"cut PNG", std::vector<uint8_t>(pngBytes.begin(), pngBytes.end() - 20)});
    test::JpegLayout jpeg;
    jpeg.width = 9;
    jpeg.height = 7;
    jpeg.samples.assign(9 * 7 * 3, 0);
    for (size_t i = 0; i < jpeg.samples.size(); ++i) jpeg.samples[i] = uint8_t(i * 5);
    const std::vector<uint8_t> jpegBytes = test::encodeJpeg(jpeg);
    cases.push_back({"JPEG 9 x 7", jpegBytes});
    cases.push_back({"cut JPEG", std::vector<uint8_t>(jpegBytes.begin(), jpegBytes.begin() + 40)});
    cases.push_back({"empty", {}});
    cases.push_back({"text", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'}});

    test::ScratchDir dir;
    int loaded = 0, refused = 0;
    for (const Case& c : cases) {
        const std::string path = dir.file("sample.bin");
        test::writeFile(path, c.bytes);
        // Detection, the format's own decoder and another format's.
        for (int code : {int(FORMAT_NONE), int(FORMAT_PNG), int(FORMAT_JPEG), int(FORMAT_BMP)}) {
            SCOPED_TRACE(c.name + ", format code " + std::to_string(code));
            // Both start from the same picture, which a failure must keep.
            Picture fromFile, fromMemory;
            fromFile.assign(test::gradientPicture(2, 2), FORMAT_TGA);
            fromMemory.assign(test::gradientPicture(2, 2), FORMAT_TGA);
            const bool fileLoaded = fromFile.Load(path, code);
            const bool memoryLoaded = fromMemory.LoadFromMemory(c.bytes, code, path);
            EXPECT_EQ(memoryLoaded, fileLoaded);
            EXPECT_EQ(fromMemory.lastError(), fromFile.lastError());
            EXPECT_EQ(fromMemory.GetType(), fromFile.GetType());
            expectSameRaster(fromMemory.raster(), fromFile.raster());
            (fileLoaded ? loaded : refused)++;
        }
    }
    // Both outcomes are among the cases.
    EXPECT_GT(loaded, 5);
    EXPECT_GT(refused, 5);
}

}  // namespace
}  // namespace picarta
