/*
 * Checks how numbers entered for quality and gamma are brought into range, and which settings a
 * new picture takes over from the defaults, where the rotate flag also depends on its width and
 * height. Each test walks a table of cases.
 */
#include <gtest/gtest.h>

#include "picture_settings.h"

namespace picarta {
namespace {

TEST(PictureSettings, QualityAndGammaClamping) {
    // Zero is where the two limits differ: quality rises to 1, gamma stays 0. At the top both stop
    // at 99.
    struct Case {
        uint32_t entered, quality, gamma;
    } cases[] = {
        {0, 1, 0}, {1, 1, 1}, {50, 50, 50}, {99, 99, 99}, {100, 99, 99}, {250, 99, 99},
        {UINT32_MAX, 99, 99},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(clampJpegQuality(c.entered), c.quality) << c.entered;
        EXPECT_EQ(clampGammaStep(c.entered), c.gamma) << c.entered;
    }
}

TEST(PictureSettings, OnlyPortraitPicturesAreTurnedAndOnlyWhenTheDefaultsSaySo) {
    // Values unlike each other, so that a mixed-up field would show.
    PictureSettings defaults{RESIZE_FIT, RESAMPLE_BICUBIC, 42, 7, 1};
    struct Case {
        uint32_t width, height, defaultRotate, rotate;
    } cases[] = {
        {100, 200, 1, 1}, {200, 100, 1, 0}, {150, 150, 1, 0},
        {100, 200, 0, 0}, {200, 100, 0, 0},
    };
    for (const Case& c : cases) {
        defaults.rotate = c.defaultRotate;
        PictureSettings s = settingsForNewPicture(defaults, c.width, c.height);
        EXPECT_EQ(s.rotate, c.rotate) << c.width << " x " << c.height;
        EXPECT_EQ(s.resizeType, RESIZE_FIT);
        EXPECT_EQ(s.resampleMethod, RESAMPLE_BICUBIC);
        EXPECT_EQ(s.jpegQuality, 42u);
        EXPECT_EQ(s.gammaStep, 7u);
    }
}

}  // namespace
}  // namespace picarta
