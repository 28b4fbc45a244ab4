// Pictures far from 3:2 (found by the fuzzer: a 6 x 132100 BMP) still come
// out of every resize small enough for the screen and are saved as JPEG.
#include <gtest/gtest.h>

#include "picture_builders.h"
#include "picture_settings.h"
#include "screen_conversion.h"
#include "test_support.h"

namespace picarta {
namespace {

TEST(StripConversion, FarFromThreeByTwoStillFitsAndSaves) {
    const struct {
        uint32_t width, height, rotate;
        ResizeType resize;
        uint32_t expectedWidth, expectedHeight;
    } cases[] = {
        // Fit of a strip whose short side scales below one pixel: one block of 16.
        {6, 132100, 1, RESIZE_FIT, 240, 16},
        {2000, 1, 0, RESIZE_FIT, 240, 16},
        {1, 2000, 0, RESIZE_FIT, 16, 160},
        {2000, 3, 0, RESIZE_FIT, 240, 16},
        {2000, 1, 0, RESIZE_EXACT, 240, 160},
        {1, 2000, 1, RESIZE_FILL_CROP, 240, 160},
    };
    test::ScratchDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " resize " +
                     std::to_string(int(c.resize)));
        Picture picture = test::makeUniformPicture(c.width, c.height, 77);
        PictureSettings settings = FACTORY_SETTINGS;
        settings.resizeType = c.resize;
        settings.rotate = c.rotate;
        convertToScreen(picture, settings);
        EXPECT_EQ(picture.GetWidth(), c.expectedWidth);
        EXPECT_EQ(picture.GetHeight(), c.expectedHeight);
        EXPECT_TRUE(picture.Save(dir.file("strip.jpg"), FORMAT_JPEG)) << picture.lastError();
    }
}

}  // namespace
}  // namespace picarta
