/*
 * Checks the operations on a picture: gamma, turning right, cropping, raising the colour depth and
 * resampling. Pixels are built to tell where they came from: coordinate pictures hold their own
 * column and row, with rows counted from the bottom, and the other fixtures are filled by fixed
 * formulas or a fixed seed. Many tests copy a picture, run an operation on one of the two and
 * compare them, including refusals, which must change nothing. Resampling is covered here by its
 * refusals alone.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>

#include "picture.h"
#include "picture_builders.h"

namespace picarta {
namespace {

using test::decodeCoordinates;
using test::expectSamePicture;
using test::makeCoordinatePicture;
using test::makeRgbPicture;
using test::pixelAt;
using test::pixelFromTop;
using test::Rgb;

// Fills an indexed picture with random indices, one byte each at every depth. The seed comes from
// the depth and width, so calls with the same arguments give the same picture. The red step, 37,
// is odd, so no two of up to 256 palette entries share a red, and a wrong index cannot pass as the
// right colour.
Picture indexedPicture(uint32_t width, uint32_t height, uint32_t bpp, bool withAlpha) {
    RasterImage image;
    std::string error;
    EXPECT_TRUE(allocateRaster(image, width, height, bpp, withAlpha, error)) << error;
    const size_t colours = image.palette.size();
    for (size_t i = 0; i < colours; ++i)
        image.palette[i] = {uint8_t(i * 37), uint8_t(255 - i * 11), uint8_t(i * 5 + 3)};
    std::mt19937 random(bpp * 100 + width);
    for (uint8_t& index : image.pixels) index = uint8_t(random() % colours);
    for (uint8_t& a : image.alpha) a = uint8_t(random());
    Picture picture;
    picture.assign(std::move(image), 2);
    return picture;
}

// Resolution, quality and alpha are all unlike what Crop resets them to (96, 75 and none), so a
// reset or a lost value shows. Alpha steps by 7 and repeats only after 256 pixels.
Picture rgbWithAlpha(uint32_t width, uint32_t height) {
    RasterImage image = makeCoordinatePicture(width, height).raster();
    image.alpha.resize(size_t(width) * height);
    for (size_t i = 0; i < image.alpha.size(); ++i) image.alpha[i] = uint8_t(i * 7 + 1);
    image.xDpi = 300;
    image.yDpi = 72;
    Picture picture;
    picture.assign(std::move(image), 4);
    picture.SetJpegQuality(50);
    return picture;
}

// The expected values follow 255 * (in / 255) ^ (1 / gamma), rounded down: at gamma 2, 64 gives
// 127.75 and so 127, and 128 gives 180.67 and so 180. The second pixel has red only, which shows
// that the channels are mapped one by one.
TEST(Gamma, CurveValues) {
    struct Case {
        float gamma;
        uint8_t in, out;
    } cases[] = {
        {2.0f, 0, 0},   {2.0f, 64, 127},       {2.0f, 128, 180},  {2.0f, 255, 255},
        {1.39999998f, 128, 155}, {1.39999998f, 0, 0}, {1.0f, 77, 77}, {1.0f, 255, 255},
        // Step 1: pow(255, e) * f lands just under 255, and the formula holds.
        {1.03999996f, 255, 254},
    };
    for (const Case& c : cases) {
        Picture picture = makeRgbPicture(2, 1, [&](uint32_t x, uint32_t) {
            return x == 0 ? Rgb{c.in, c.in, c.in} : Rgb{c.in, 0, 0};
        });
        ASSERT_TRUE(picture.Gamma(c.gamma));
        EXPECT_EQ(pixelAt(picture, 0, 0), (Rgb{c.out, c.out, c.out})) << c.gamma << " " << int(c.in);
        EXPECT_EQ(pixelAt(picture, 1, 0), (Rgb{c.out, 0, 0})) << c.gamma << " " << int(c.in);
    }
}

TEST(Gamma, CurveNeverFallsAndKeepsBlack) {
    Picture picture = makeRgbPicture(256, 1, [](uint32_t x, uint32_t) {
        return Rgb{uint8_t(x), uint8_t(x), uint8_t(x)};
    });
    ASSERT_TRUE(picture.Gamma(1.39999998f));
    EXPECT_EQ(pixelAt(picture, 0, 0)[0], 0);
    // 255 is left out of the loop because it may come out as 254, below its input; the check after
    // the loop allows for that.
    for (uint32_t v = 1; v < 255; ++v) {
        const uint8_t out = pixelAt(picture, v, 0)[0];
        EXPECT_GE(out, v) << v;
        EXPECT_GE(out, pixelAt(picture, v - 1, 0)[0]) << v;
    }
    EXPECT_GE(pixelAt(picture, 255, 0)[0], 254);
}

TEST(Gamma, IndexedPictureChangesItsPaletteNotItsIndices) {
    Picture picture = indexedPicture(5, 4, 8, false);
    RasterImage image = picture.raster();
    // These inputs have known results at gamma 2 from the curve test: 0, 127 and 180.
    image.palette[3] = {0, 64, 128};
    picture.assign(image, 2);
    ASSERT_TRUE(picture.Gamma(2.0f));
    EXPECT_EQ(picture.GetBpp(), 8u);
    EXPECT_TRUE(picture.raster().pixels == image.pixels);
    EXPECT_EQ(picture.raster().palette[3], (PaletteEntry{0, 127, 180}));
}

TEST(RotateRight, OldLeftColumnReadUpwardBecomesTheTopRow) {
    Picture picture = makeCoordinatePicture(3, 2);  // W = 3, H = 2
    ASSERT_TRUE(picture.RotateRight());
    ASSERT_EQ(picture.GetWidth(), 2u);
    ASSERT_EQ(picture.GetHeight(), 3u);
    // New (c, r) from the top is old (r, H - 1 - c) from the top; the
    // coordinate pixels store rows from the bottom, so old row-from-top t is
    // stored as y = 1 - t.
    for (uint32_t r = 0; r < 3; ++r)
        for (uint32_t c = 0; c < 2; ++c) {
            // For the new top left pixel, c = 0 and r = 0, the old one is column 0 of the bottom
            // row: ox and oy are both 0, so 1 - oy is 1, equal to 2 - 1 - 0.
            auto [ox, oy] = decodeCoordinates(pixelFromTop(picture, c, r));
            EXPECT_EQ(ox, r) << c << ", " << r;
            EXPECT_EQ(1 - oy, 2 - 1 - c) << c << ", " << r;
        }
}

TEST(RotateRight, FourTurnsGiveThePictureBack) {
    // No picture is square, so a turn that failed to swap width and height would show. They cover
    // 24, 8, 4 and 1 bits, with and without alpha, and a width of one pixel.
    const std::function<Picture()> makers[] = {
        [] { return rgbWithAlpha(7, 3); },
        [] { return indexedPicture(5, 9, 4, true); },
        [] { return indexedPicture(1, 6, 1, false); },
        [] { return indexedPicture(11, 2, 8, true); },
    };
    for (const auto& make : makers) {
        Picture picture = make();
        const Picture original = picture;
        for (int turn = 1; turn <= 4; ++turn) {
            ASSERT_TRUE(picture.RotateRight());
            const bool odd = turn % 2 == 1;
            EXPECT_EQ(picture.GetWidth(), odd ? original.GetHeight() : original.GetWidth());
            EXPECT_EQ(picture.GetHeight(), odd ? original.GetWidth() : original.GetHeight());
        }
        expectSamePicture(picture, original);
    }
}

TEST(RotateRight, CarriesAlphaWithThePixels) {
    Picture picture = rgbWithAlpha(4, 3);
    // A copy, since the turn changes the raster. The new top left alpha is old index 2 * 4 + 0 =
    // 8, which holds 8 * 7 + 1 = 57.
    const RasterImage before = picture.raster();
    ASSERT_TRUE(picture.RotateRight());
    const RasterImage& after = picture.raster();
    // New (c, r) is old (r, 2 - c), rows from the top of the stored order.
    for (uint32_t r = 0; r < 4; ++r)
        for (uint32_t c = 0; c < 3; ++c)
            EXPECT_EQ(after.alpha[r * 3 + c], before.alpha[(2 - c) * 4 + r]) << c << ", " << r;
}

// Right and bottom are exclusive, so 10 to 30 keeps 20 columns. Columns are limited to 0..100 and
// rows to 0..50: -20 to 2 keeps columns 0 and 1.
TEST(Crop, KeepsTheClampedSwappedRectangle) {
    struct Case {
        long left, top, right, bottom;
        uint32_t keptLeft, keptTop, width, height;
    } cases[] = {
        {0, 0, 240, 160, 0, 0, 100, 50},   // clamped to the picture: all of it
        {10, 5, 30, 25, 10, 5, 20, 20},
        {30, 25, 10, 5, 10, 5, 20, 20},    // both pairs reversed
        {30, 5, 10, 25, 10, 5, 20, 20},
        {-20, -3, 2, 1, 0, 0, 2, 1},       // negative bounds clamp to 0
        {99, 49, 500, 500, 99, 49, 1, 1},
        {150, 10, 90, 20, 90, 10, 10, 10}, // 150 clamps to 100, then swaps
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.left << ", " << c.top << ", " << c.right << ", "
                                        << c.bottom);
        Picture picture = makeCoordinatePicture(100, 50);
        ASSERT_TRUE(picture.Crop(c.left, c.top, c.right, c.bottom));
        ASSERT_EQ(picture.GetWidth(), c.width);
        ASSERT_EQ(picture.GetHeight(), c.height);
        for (uint32_t r = 0; r < c.height; ++r)
            for (uint32_t x = 0; x < c.width; ++x) {
                auto [ox, oy] = decodeCoordinates(pixelFromTop(picture, x, r));
                ASSERT_EQ(ox, c.keptLeft + x);
                ASSERT_EQ(49 - oy, c.keptTop + r);  // back to rows from the top
            }
    }
}

TEST(Crop, ResetsQualityResolutionAndAlphaButKeepsDepthAndFormat) {
    Picture picture = rgbWithAlpha(10, 8);
    ASSERT_TRUE(picture.Crop(1, 1, 5, 5));
    EXPECT_EQ(picture.GetJpegQuality(), 75);
    EXPECT_EQ(picture.raster().xDpi, 96u);
    EXPECT_EQ(picture.raster().yDpi, 96u);
    EXPECT_TRUE(picture.raster().alpha.empty());
    EXPECT_EQ(picture.GetBpp(), 24u);
    EXPECT_EQ(picture.GetType(), 4);

    Picture indexed = indexedPicture(6, 6, 4, true);
    const RasterImage before = indexed.raster();
    ASSERT_TRUE(indexed.Crop(2, 0, 4, 3));
    EXPECT_EQ(indexed.GetBpp(), 4u);
    EXPECT_EQ(indexed.GetType(), 2);
    EXPECT_TRUE(indexed.raster().palette == before.palette);
    EXPECT_TRUE(indexed.raster().alpha.empty());
    // The crop starts at column 2 of row 0, and indices take a byte each even at 4 bits, so its
    // first index is the old third one.
    EXPECT_EQ(indexed.raster().pixels[0], before.pixels[2]);
}

// Also compares the format code and quality, which are read from the picture and not its raster.
// Vectors are compared inside EXPECT_TRUE so that a mismatch does not print their elements.
void expectSameRaster(const Picture& actual, const Picture& expected) {
    const RasterImage& a = actual.raster();
    const RasterImage& e = expected.raster();
    EXPECT_EQ(a.width, e.width);
    EXPECT_EQ(a.height, e.height);
    EXPECT_EQ(a.bpp, e.bpp);
    EXPECT_TRUE(a.pixels == e.pixels);
    EXPECT_TRUE(a.palette == e.palette);
    EXPECT_TRUE(a.alpha == e.alpha);
    EXPECT_EQ(a.xDpi, e.xDpi);
    EXPECT_EQ(a.yDpi, e.yDpi);
    EXPECT_EQ(actual.GetType(), expected.GetType());
    EXPECT_EQ(actual.GetJpegQuality(), expected.GetJpegQuality());
}

TEST(Crop, IntoAnotherPictureGivesTheSameCropAndLeavesTheSourceAlone) {
    const std::pair<const char*, Picture> sources[] = {
        {"24-bit with alpha", rgbWithAlpha(10, 8)},
        {"indexed", indexedPicture(6, 6, 4, true)},
        {"coordinates", makeCoordinatePicture(100, 50)},
    };
    // In order: larger than the picture, inside it, reversed, partly outside, and of no width. The
    // last is refused, so both forms of Crop are also compared in failure.
    const struct {
        long left, top, right, bottom;
    } rectangles[] = {{0, 0, 240, 160}, {1, 1, 5, 5}, {5, 4, 1, 0}, {-3, 2, 4, 500}, {3, 1, 3, 4}};
    for (const auto& [name, source] : sources)
        for (const auto& r : rectangles) {
            SCOPED_TRACE(testing::Message() << name << ": " << r.left << ", " << r.top << ", "
                                            << r.right << ", " << r.bottom);
            Picture inPlace = source;
            const bool croppedInPlace = inPlace.Crop(r.left, r.top, r.right, r.bottom);
            Picture original = source;
            // Holds a picture of its own beforehand, so that a refused crop can be seen to leave
            // it alone.
            Picture destination = test::makeUniformPicture(2, 2, 7);
            const Picture untouched = destination;
            ASSERT_EQ(original.Crop(r.left, r.top, r.right, r.bottom, destination), croppedInPlace);
            expectSameRaster(original, source);
            expectSameRaster(destination, croppedInPlace ? inPlace : untouched);
        }
}

TEST(IncreaseBpp, IndexedPictureTakesItsPaletteColours) {
    for (uint32_t bpp : {1u, 4u, 8u}) {
        SCOPED_TRACE(bpp);
        Picture picture = indexedPicture(9, 5, bpp, true);
        const RasterImage before = picture.raster();
        ASSERT_TRUE(picture.IncreaseBpp(24));
        const RasterImage& after = picture.raster();
        ASSERT_EQ(after.bpp, 24u);
        ASSERT_EQ(after.width, 9u);
        ASSERT_EQ(after.height, 5u);
        EXPECT_TRUE(after.alpha == before.alpha);
        EXPECT_EQ(picture.GetType(), 2);
        // Index i fills bytes 3i to 3i + 2 of the result, with no padding between rows: pixel 9,
        // the first of the second row, goes to bytes 27 to 29.
        for (size_t i = 0; i < before.pixels.size(); ++i) {
            const PaletteEntry colour = before.palette[before.pixels[i]];
            ASSERT_EQ(after.pixels[3 * i], colour.r) << i;
            ASSERT_EQ(after.pixels[3 * i + 1], colour.g) << i;
            ASSERT_EQ(after.pixels[3 * i + 2], colour.b) << i;
        }
    }
    Picture rgb = rgbWithAlpha(4, 4);
    const Picture before = rgb;
    // Asking for 24 bits when the picture has them succeeds and changes nothing, while 8 bits is
    // refused below even for an 8-bit picture.
    EXPECT_TRUE(rgb.IncreaseBpp(24));
    expectSamePicture(rgb, before);
}

// Every refusal leaves the picture exactly as it was.
TEST(Operations, RefusalsLeaveThePictureByteForByte) {
    // The three crops are empty for different reasons in a 7 x 5 picture: equal sides, 50 and 90
    // both limited to 7, and -9 and -1 both limited to 0.
    struct Case {
        const char* name;
        std::function<bool(Picture&)> run;
    } cases[] = {
        {"Resample to 0 x 5", [](Picture& p) { return p.Resample(0, 5, 0); }},
        {"Resample to 5 x 0", [](Picture& p) { return p.Resample(5, 0, 2); }},
        {"Resample over the limit", [](Picture& p) { return p.Resample(20000, 20000, 1); }},
        {"Crop to an empty rectangle", [](Picture& p) { return p.Crop(3, 1, 3, 4); }},
        {"Crop outside the picture", [](Picture& p) { return p.Crop(50, 0, 90, 4); }},
        {"Crop above the picture", [](Picture& p) { return p.Crop(0, -9, 4, -1); }},
        {"IncreaseBpp to 8", [](Picture& p) { return p.IncreaseBpp(8); }},
        {"Gamma 0", [](Picture& p) { return p.Gamma(0.0f); }},
    };
    const std::function<Picture()> makers[] = {
        [] { return rgbWithAlpha(7, 5); },
        [] { return indexedPicture(7, 5, 8, true); },
    };
    for (const auto& make : makers)
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            Picture picture = make();
            const Picture before = picture;
            EXPECT_FALSE(c.run(picture));
            expectSamePicture(picture, before);
        }
}

TEST(Operations, InvalidPictureRefusesEverything) {
    // Apart from Resample, these same calls succeed on valid pictures in the tests above, so here
    // the refusal comes from the picture being empty.
    const std::function<bool(Picture&)> operations[] = {
        [](Picture& p) { return p.IncreaseBpp(24); },
        [](Picture& p) { return p.RotateRight(); },
        [](Picture& p) { return p.Resample(240, 160, 0); },
        [](Picture& p) { return p.Resample(240, 160, 1); },
        [](Picture& p) { return p.Resample(240, 160, 2); },
        [](Picture& p) { return p.Crop(0, 0, 240, 160); },
        [](Picture& p) { return p.Gamma(2.0f); },
    };
    for (const auto& operation : operations) {
        Picture picture;
        EXPECT_FALSE(operation(picture));
        EXPECT_FALSE(picture.IsValid());
        EXPECT_EQ(picture.GetWidth(), 0u);
        EXPECT_EQ(picture.GetHeight(), 0u);
        // These are the values of a newly made picture, so a refused operation must not have set a
        // depth, format or quality on its way out.
        EXPECT_EQ(picture.GetBpp(), 0u);
        EXPECT_EQ(picture.GetType(), 0);
        EXPECT_EQ(picture.GetJpegQuality(), 75);
    }
}

}  // namespace
}  // namespace picarta
