// A strip whose fitted side comes out as 0 keeps its size (the resample
// refuses); past 65500 pixels it cannot be saved as JPEG, and the save says
// so (the build then drops the file it had reserved). Found by the fuzzer: a 6 x 132100 BMP
// under fit with a quarter turn.
#include <gtest/gtest.h>

#include <filesystem>

#include "picture_builders.h"
#include "picture_settings.h"
#include "screen_conversion.h"
#include "test_support.h"

namespace picarta {
namespace {

TEST(StripConversion, RefusedFitKeepsTheSizeAndOnlyAnOversizedSideFailsToSave) {
    const struct {
        uint32_t width, height, rotate;
        uint32_t keptWidth, keptHeight;
        bool saves;
    } cases[] = {
        {6, 132100, 1, 132100, 6, false},
        {70000, 2, 0, 70000, 2, false},
        {65500, 2, 0, 65500, 2, true},
        {2, 60000, 0, 2, 60000, true},
    };
    test::ScratchDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        Picture picture = test::makeUniformPicture(c.width, c.height, 77);
        PictureSettings settings = FACTORY_SETTINGS;
        settings.resizeType = RESIZE_FIT;
        settings.rotate = c.rotate;
        convertToScreen(picture, settings);
        EXPECT_EQ(picture.GetWidth(), c.keptWidth);
        EXPECT_EQ(picture.GetHeight(), c.keptHeight);
        const std::string path = dir.file("strip.jpg");
        EXPECT_EQ(picture.Save(path, FORMAT_JPEG), c.saves) << picture.lastError();
        if (!c.saves) {
            EXPECT_EQ(picture.lastError().rfind(path + ": ", 0), 0u) << picture.lastError();
        }
        std::filesystem::remove(path);
    }
}

}  // namespace
}  // namespace picarta
