/*
 * Pins down the sizes, crop offsets and pixel values that convertToScreen gives for pictures built
 * in memory. One table of source sizes drives the fit, fill and exact tests; each copies a source,
 * converts the copy in place and checks it, mostly against a direct Resample. Coordinate pictures
 * are used where positions matter, uniform ones where only the gamma step should show. The
 * remaining tests cover the quarter turn and the inputs that conversion must pass through
 * untouched.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "picture.h"
#include "picture_builders.h"
#include "screen_conversion.h"

namespace picarta {
namespace {

using test::expectSamePicture;
using test::makeCoordinatePicture;
using test::makeRgbPicture;
using test::makeUniformPicture;
using test::pixelAt;
using test::pixelFromTop;
using test::Rgb;

// The type and method can be values outside their enums, which some tests need. The quality of 85
// has no effect on these results: the fill test expects 75 or the picture's own 90.
PictureSettings settings(ResizeType type, int method, uint32_t gammaStep = 0, uint32_t rotate = 0) {
    return PictureSettings{type, ResampleMethod(method), 85, gammaStep, rotate};
}

// The target sizes for the size the resize step sees. For type 2 the
// resampled size and the first kept column and row (from the top).
struct TargetCase {
    uint32_t width, height;
    uint32_t fitWidth, fitHeight;       // type 1, after rounding up
    uint32_t fillWidth, fillHeight;     // type 2, before the crop
    uint32_t keptLeft, keptTop;         // type 2, first kept column and row
};

// For 1600 x 900 the fit scale is 240 / 1600, giving 240 x 135, and 135 rounds up to 144. The fill
// scale is 160 / 900, giving 284 x 160; the 44 surplus columns are split evenly, so column 22 is
// the first one kept. At 285 the surplus is 45 and the halving rounds down, again to 22.
const TargetCase targetCases[] = {
    {640, 480, 224, 160, 240, 180, 0, 10},   {800, 600, 224, 160, 240, 180, 0, 10},
    {1024, 768, 224, 160, 240, 180, 0, 10},  {2048, 1536, 224, 160, 240, 180, 0, 10},
    {1600, 900, 240, 144, 284, 160, 22, 0},  {1920, 1080, 240, 144, 284, 160, 22, 0},
    {360, 240, 240, 160, 240, 160, 0, 0},    {3000, 2000, 240, 160, 240, 160, 0, 0},
    {100, 50, 240, 128, 320, 160, 40, 0},    {480, 640, 128, 160, 240, 320, 0, 80},
    {160, 240, 112, 160, 240, 360, 0, 100},  {241, 161, 240, 160, 240, 160, 0, 0},
    {240, 160, 240, 160, 240, 160, 0, 0},
    // Odd surpluses: the extra column stays at the right, the extra row at the bottom.
    {285, 160, 240, 144, 285, 160, 22, 0},   {240, 163, 240, 160, 240, 163, 0, 1},
    {240, 161, 240, 160, 240, 161, 0, 0},
};

TEST(ConvertToScreen, FitRoundsTheFittedSizeUpToMultiplesOfSixteen) {
    for (const TargetCase& c : targetCases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        const Picture source = makeCoordinatePicture(c.width, c.height);
        // The size must come out the same for each method; the pixels are compared for method 1
        // alone.
        for (int method : {0, 1, 2}) {
            Picture picture = source;
            convertToScreen(picture, settings(RESIZE_FIT, method));
            EXPECT_EQ(picture.GetWidth(), c.fitWidth);
            EXPECT_EQ(picture.GetHeight(), c.fitHeight);
            EXPECT_EQ(picture.GetBpp(), 24u);
            if (method == 1) {
                // The same pixels as a direct resample with the method passed on.
                Picture direct = source;
                // Resample may return false when there is nothing to change, which is accepted
                // only if the source already has the fitted size, as 240 x 160 has.
                ASSERT_TRUE(direct.Resample(c.fitWidth, c.fitHeight, 1) ||
                            (c.fitWidth == c.width && c.fitHeight == c.height));
                EXPECT_TRUE(picture.raster().pixels == direct.raster().pixels);
            }
        }
    }
}

// Fill and crop: the kept region is checked against a point resample of the
// coordinate picture to the table's size, so both the size and the offsets show.
TEST(ConvertToScreen, FillResamplesThenKeepsTheCentredScreen) {
    for (const TargetCase& c : targetCases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        const Picture source = makeCoordinatePicture(c.width, c.height);
        Picture resampled = source;
        // The result is not looked at, because some sources already have the fill size; the two
        // size checks below decide instead.
        resampled.Resample(c.fillWidth, c.fillHeight, 1);
        ASSERT_EQ(resampled.GetWidth(), c.fillWidth);
        ASSERT_EQ(resampled.GetHeight(), c.fillHeight);

        Picture picture = source;
        // 90 differs both from the 75 expected after a crop and from the 85 in the settings, so
        // the check at the end can tell which value the picture holds.
        picture.SetJpegQuality(90);
        convertToScreen(picture, settings(RESIZE_FILL_CROP, 1));
        ASSERT_EQ(picture.GetWidth(), 240u);
        ASSERT_EQ(picture.GetHeight(), 160u);
        for (uint32_t r = 0; r < 160; ++r)
            for (uint32_t x = 0; x < 240; ++x)
                ASSERT_EQ(pixelFromTop(picture, x, r),
                          pixelFromTop(resampled, c.keptLeft + x, c.keptTop + r))
                    << x << ", " << r;
        // Only a crop resets the quality.
        const bool cropped = c.fillWidth > 240 || c.fillHeight > 160;
        EXPECT_EQ(picture.GetJpegQuality(), cropped ? 75 : 90);
    }
}

TEST(ConvertToScreen, ExactResizeAlwaysGivesTheScreenWithTheGivenMethod) {
    for (const TargetCase& c : targetCases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        const Picture source = makeCoordinatePicture(c.width, c.height);
        for (int method : {0, 1, 2}) {
            Picture picture = source, direct = source;
            convertToScreen(picture, settings(RESIZE_EXACT, method));
            // The proportions are not kept here: 480 x 640 is squeezed to 240 x 160 like any other
            // size.
            direct.Resample(240, 160, method);
            ASSERT_EQ(picture.GetWidth(), 240u);
            ASSERT_EQ(picture.GetHeight(), 160u);
            EXPECT_TRUE(picture.raster().pixels == direct.raster().pixels) << "method " << method;
        }
    }
}

TEST(ConvertToScreen, TurnsPortraitPicturesBeforeFitting) {
    const Picture source = makeCoordinatePicture(480, 640);
    Picture turned = source;
    ASSERT_TRUE(turned.RotateRight());
    ASSERT_EQ(turned.GetWidth(), 640u);

    Picture fit = source;
    convertToScreen(fit, settings(RESIZE_FIT, 1, 0, 1));
    // 224 x 160 is the table's result for 640 x 480; without the turn the width would be 128.
    EXPECT_EQ(fit.GetWidth(), 224u);
    EXPECT_EQ(fit.GetHeight(), 160u);

    Picture fill = source;
    convertToScreen(fill, settings(RESIZE_FILL_CROP, 1, 0, 1));
    ASSERT_EQ(fill.GetWidth(), 240u);
    ASSERT_EQ(fill.GetHeight(), 160u);
    Picture expected = turned;
    ASSERT_TRUE(expected.Resample(240, 180, 1));
    // The turned picture fills as 240 x 180, and half of the 20 surplus rows are cut from the top,
    // hence r + 10.
    for (uint32_t r = 0; r < 160; ++r)
        for (uint32_t x = 0; x < 240; ++x)
            ASSERT_EQ(pixelFromTop(fill, x, r), pixelFromTop(expected, x, r + 10)) << x << ", " << r;
}

// A fitted side of 0 makes the resample refuse; the picture keeps its size
// and the gamma step still runs.
TEST(ConvertToScreen, ThinPicturesKeepTheirSizeAndStillGetGamma) {
    struct Case {
        // 1 x 1000 scales by 160 / 1000 to a width of 0.16, which is cut to 0, and rounding 0 up
        // to a multiple of 16 still gives 0. 1000 x 1 does the same with its height.
        uint32_t width, height;
    } cases[] = {{1, 1000}, {1000, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        Picture picture = makeUniformPicture(c.width, c.height, 128);
        convertToScreen(picture, settings(RESIZE_FIT, 0, 10));
        EXPECT_EQ(picture.GetWidth(), c.width);
        EXPECT_EQ(picture.GetHeight(), c.height);
        // Step 10 is a gamma of 1.4: 255 x (128 / 255)^(1 / 1.4) is about 155.9, cut to 155.
        for (uint8_t value : picture.raster().pixels) ASSERT_EQ(value, 155);
    }
}

TEST(ConvertToScreen, GammaStepBrightensAfterTheResize) {
    // Step 25 is a gamma of 2, a square root: 64 gives 127.7 and 128 gives 180.7, both cut down.
    // Black stays black at any gamma, and step 0 leaves values alone.
    struct Case {
        uint32_t step;
        uint8_t in, out;
    } cases[] = {{25, 0, 0}, {25, 64, 127}, {25, 128, 180}, {10, 128, 155}, {0, 128, 128},
                 {0, 255, 255}};
    for (const Case& c : cases) {
        // Already the size of the screen and of one colour, so the resize cannot alter a value and
        // one pixel speaks for the whole picture.
        Picture picture = makeUniformPicture(240, 160, c.in);
        convertToScreen(picture, settings(RESIZE_EXACT, 0, c.step));
        EXPECT_EQ(pixelAt(picture, 17, 3), (Rgb{c.out, c.out, c.out})) << c.step << " " << int(c.in);
    }
    // The float nearest to 1 + 0.04 x step; a sum taken in float misses it at
    // steps such as 8, 15 and 17.
    struct Factor {
        uint32_t step;
        float gamma;
    } factors[] = {{10, 1.39999998f}, {25, 2.0f}, {1, 1.04f}, {8, 1.32f},
                   {15, 1.6f},        {17, 1.68f}, {99, 4.96f}};
    // Compared exactly, not within a tolerance, since the neighbouring float is the very error to
    // catch.
    for (const Factor& f : factors) EXPECT_EQ(gammaForStep(f.step), f.gamma) << f.step;
}

TEST(ConvertToScreen, StepZeroAndAnUnknownResizeTypeChangeNothing) {
    Picture picture = makeCoordinatePicture(300, 100);
    const Picture before = picture;
    // Type 3 is none of the three resize types. 300 x 100 differs from the screen on both sides,
    // so a resize of any kind would show.
    convertToScreen(picture, settings(ResizeType(3), 0, 0, 0));
    expectSamePicture(picture, before);
}

TEST(ConvertToScreen, IndexedGreyBecomesTwentyFourBit) {
    RasterImage grey;
    std::string error;
    ASSERT_TRUE(allocateRaster(grey, 640, 480, 8, false, error));
    for (size_t i = 0; i < 256; ++i) grey.palette[i] = {uint8_t(i), uint8_t(i), uint8_t(i)};
    // 251 does not divide the row length of 640, so each row starts 138 levels on from the last,
    // modulo 251, instead of repeating it.
    for (size_t i = 0; i < grey.pixels.size(); ++i) grey.pixels[i] = uint8_t(i % 251);
    Picture picture;
    // The 2 is the picture's type code, which the last check expects to survive the change of
    // depth and size.
    picture.assign(grey, 2);
    convertToScreen(picture, settings(RESIZE_FIT, 0));
    EXPECT_EQ(picture.GetBpp(), 24u);
    EXPECT_EQ(picture.GetWidth(), 224u);
    EXPECT_EQ(picture.GetHeight(), 160u);
    EXPECT_EQ(picture.GetType(), 2);
}

TEST(ConvertToScreen, InvalidPicturePassesUnchanged) {
    // Covers the unknown type 3 as well. The gamma step is 25, not 0, so the empty picture is put
    // through that setting too.
    for (int type : {0, 1, 2, 3})
        for (uint32_t rotate : {0u, 1u}) {
            Picture picture;
            convertToScreen(picture, settings(ResizeType(type), 2, 25, rotate));
            EXPECT_FALSE(picture.IsValid());
            EXPECT_EQ(picture.GetWidth(), 0u);
            EXPECT_EQ(picture.GetHeight(), 0u);
            EXPECT_EQ(picture.GetBpp(), 0u);
            EXPECT_EQ(picture.GetType(), 0);
        }
}

}  // namespace
}  // namespace picarta
