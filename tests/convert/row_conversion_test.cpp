// A row's conversion from its file's bytes: the stream of the ordinary
// path (Load, convertToScreen, raise to 24 bits, save at the row's quality)
// on one thread or several, its failures, and what it holds in memory.

#include "row_conversion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expected_conversion.h"
#include "picture.h"
#include "picture_fixtures.h"
#include "test_support.h"

namespace picarta {
namespace {

TEST(RowConversion, GivesTheOrdinaryStreamOnAnyNumberOfThreads) {
    test::ScratchDir dir;
    PictureSettings bSpline = FACTORY_SETTINGS;
    bSpline.resampleMethod = RESAMPLE_BICUBIC;
    PictureSettings fitted = FACTORY_SETTINGS;
    fitted.resizeType = RESIZE_FIT;
    fitted.gammaStep = 9;
    fitted.jpegQuality = 30;
    test::writeJpegFixture(dir.file("large.jpg"), 1900, 1100, 95, 5, 0, true);
    test::writeJpegFixture(dir.file("wide.jpg"), 900, 300, 85, 3);
    test::writePngFixture(dir.file("portrait.png"), 300, 700, 2);
    test::writeGifFixture(dir.file("small.gif"), 120, 90);
    test::writeFile(dir.file("cut.jpg"),
                    test::cutJpeg(test::jpegFixtureBytes(800, 600, test::JpegCoding::baseline), 60));
    const struct {
        const char* name;
        PictureSettings settings;
        bool streamed;  // shrunk from its rows as they are decoded
    } cases[] = {
        {"large.jpg", FACTORY_SETTINGS, true},
        {"large.jpg", bSpline, false},
        {"wide.jpg", fitted, true},
        {"portrait.png", FACTORY_SETTINGS, true},
        {"portrait.png", bSpline, false},
        {"small.gif", fitted, false},
        {"cut.jpg", FACTORY_SETTINGS, true},
    };
    for (const auto& c : cases) {
        const std::string path = dir.file(c.name);
        const std::vector<uint8_t> expected =
            test::expectedConversion(path, c.settings, dir.file("expected.jpg"));
        for (unsigned threads : {1u, 4u}) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << threads << " threads");
            std::vector<uint8_t> bytes = test::readFile(path);
            std::vector<uint8_t> stream;
            std::string error;
            ASSERT_TRUE(convertRowToJpeg(bytes, c.settings, path, threads, stream, error)) << error;
            EXPECT_TRUE(stream == expected);
            // Loaded whole, the file's bytes go before the conversion.
            if (!c.streamed) {
                EXPECT_EQ(bytes.capacity(), 0u);
            }
        }
    }
}

TEST(RowConversion, AFileThatNoLongerLoadsGivesItsDecodersMessage) {
    test::ScratchDir dir;
    const std::vector<uint8_t> jpeg = test::jpegFixtureBytes(320, 200, test::JpegCoding::baseline);
    const std::string text = "not a picture\n";
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"notes.jpg", std::vector<uint8_t>(text.begin(), text.end())},
        {"headers.jpg", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 200)},
        {"empty.png", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Picture picture;
        EXPECT_FALSE(picture.LoadFromMemory(c.bytes, FORMAT_NONE, c.name));
        std::vector<uint8_t> bytes = c.bytes;
        std::vector<uint8_t> stream;
        std::string error;
        EXPECT_FALSE(convertRowToJpeg(bytes, FACTORY_SETTINGS, c.name, 1, stream, error));
        EXPECT_EQ(error, picture.lastError());
        EXPECT_EQ(error.rfind(std::string(c.name) + ": ", 0), 0u) << error;
    }
}

// What a file in work holds: the whole decode when probing; converting, a
// JPEG or PNG that shrinks both ways by area averaging only its file and a
// few rows, anything else the decode and the converted copy beside it.
TEST(RowConversion, AFileInWorkIsWeighedByThePathItTakes) {
    PictureSettings point = FACTORY_SETTINGS;
    point.resampleMethod = RESAMPLE_POINT;
    PictureSettings bicubic = FACTORY_SETTINGS;
    bicubic.resampleMethod = RESAMPLE_BICUBIC;
    const DecodeMemory jpeg{FORMAT_JPEG, 3000, 2000, true, 500000, 18500000};
    const DecodeMemory png{FORMAT_PNG, 300, 241, true, 9000, 298200};
    const DecodeMemory bmp{FORMAT_BMP, 3000, 2000, false, 18000054, 36000054};
    const DecodeMemory narrow{FORMAT_PNG, 3000, 240, true, 9000, 2889000};
    const DecodeMemory unknown{FORMAT_NONE, 0, 0, false, 700, 1400};
    struct Case {
        const char* what;
        DecodeMemory memory;
        PictureSettings settings;
        bool convert;
        uintmax_t expected;
    } cases[] = {
        {"probing a JPEG", jpeg, FACTORY_SETTINGS, false, jpeg.bytes},
        {"converting a JPEG", jpeg, FACTORY_SETTINGS, true, 500000 + 3000 * 2048},
        {"converting a PNG", png, FACTORY_SETTINGS, true, 9000 + 300 * 2048},
        {"by point", jpeg, point, true, jpeg.bytes + 3000 * 2000 * 4},
        {"by B-spline", jpeg, bicubic, true, jpeg.bytes + 3000 * 2000 * 4},
        {"a side within the screen's", narrow, FACTORY_SETTINGS, true, narrow.bytes + 3000 * 240 * 4},
        {"a BMP", bmp, FACTORY_SETTINGS, true, bmp.bytes + 3000 * 2000 * 4},
        {"probing a BMP", bmp, FACTORY_SETTINGS, false, bmp.bytes},
        {"no header found", unknown, FACTORY_SETTINGS, true, unknown.bytes},
    };
    for (const Case& c : cases)
        EXPECT_EQ(memoryInWork(c.memory, c.settings, c.convert), c.expected) << c.what;
}

}  // namespace
}  // namespace picarta
