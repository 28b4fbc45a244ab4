// Saving into memory must give exactly the stream a save to a file writes,
// and refuse what the file save refuses.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image_fixtures.h"
#include "picture.h"
#include "test_support.h"

namespace picarta {
namespace {

// One picture is saved by both routes with the same settings, and the streams are compared byte
// for byte. The rows cover both ends of the quality scale, an odd size and a palette picture.
TEST(JpegSaveToMemory, SameStreamAsTheFileSave) {
    test::ScratchDir dir;
    struct Case {
        const char* name;
        RasterImage image;
        uint8_t quality;
        uint32_t dpi;
    } cases[] = {
        {"colour q85", test::gradientPicture(240, 160), 85, 96},
        {"colour q1, odd size", test::gradientPicture(37, 23), 1, 300},
        {"colour q99", test::gradientPicture(64, 48), 99, 72},
        {"grey palette", test::greyPalettePicture(50, 30), 60, 96},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        Picture picture;
        c.image.xDpi = c.dpi;
        // One more than xDpi, so a memory save that swapped the two densities or wrote one of them
        // twice would differ from the file.
        c.image.yDpi = c.dpi + 1;
        picture.assign(c.image, FORMAT_PNG);
        picture.SetJpegQuality(c.quality);
        const std::string path = dir.file("saved.jpg");
        ASSERT_TRUE(picture.Save(path, FORMAT_JPEG)) << picture.lastError();
        std::vector<uint8_t> stream = {1, 2, 3};  // replaced, not appended to
        ASSERT_TRUE(picture.SaveToMemory(stream, FORMAT_JPEG, "row 3")) << picture.lastError();
        EXPECT_TRUE(stream == test::readFile(path));
    }
}

TEST(JpegSaveToMemory, RefusesWhatTheFileSaveRefuses) {
    RasterImage colourPalette = test::greyPalettePicture(8, 8);
    // One entry with unequal parts is enough: the palette no longer counts as grey, and the whole
    // picture is refused.
    colourPalette.palette[10] = {10, 0, 10};
    Picture colour;
    colour.assign(colourPalette, FORMAT_PNG);
    // Nothing is ever assigned to it, which is what makes it the invalid picture.
    Picture empty;
    Picture fine;
    fine.assign(test::gradientPicture(8, 8), FORMAT_PNG);
    struct Case {
        const char* name;
        Picture* picture;
        int code;
        const char* reason;
    } cases[] = {
        {"invalid picture", &empty, FORMAT_JPEG, "no picture"},
        {"colour palette", &colour, FORMAT_JPEG, "grey palette"},
        {"format code BMP", &fine, FORMAT_BMP, "format code 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> stream = {9};
        EXPECT_FALSE(c.picture->SaveToMemory(stream, c.code, "row 7"));
        // rfind with position 0 can match only at the very start, so this checks that the message
        // begins with the label passed as the third argument.
        EXPECT_EQ(c.picture->lastError().rfind("row 7: ", 0), 0u) << c.picture->lastError();
        EXPECT_NE(c.picture->lastError().find(c.reason), std::string::npos)
            << c.picture->lastError();
    }
}

}  // namespace
}  // namespace picarta
