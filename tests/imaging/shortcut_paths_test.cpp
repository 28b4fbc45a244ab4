// The quarter turn works in tiles, and a crop that keeps everything does not
// copy: both must give exactly what the per-pixel rules give.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "picture.h"
#include "picture_builders.h"

namespace picarta {
namespace {

using test::expectSamePicture;

// Random pixels (and alpha) at any depth, with resolution and quality that
// differ from the defaults so that resets and swaps show.
Picture randomPicture(uint32_t width, uint32_t height, uint32_t bpp, bool withAlpha) {
    RasterImage image;
    std::string error;
    EXPECT_TRUE(allocateRaster(image, width, height, bpp, withAlpha, error)) << error;
    std::mt19937 random(width * 1000 + height + bpp);
    for (PaletteEntry& entry : image.palette)
        entry = {uint8_t(random()), uint8_t(random()), uint8_t(random())};
    const uint32_t limit = bpp == 24 ? 256 : 1u << bpp;
    for (uint8_t& value : image.pixels) value = uint8_t(random() % limit);
    for (uint8_t& a : image.alpha) a = uint8_t(random());
    image.xDpi = 300;
    image.yDpi = 72;
    Picture picture;
    picture.assign(std::move(image), 6);
    picture.SetJpegQuality(40);
    return picture;
}

// The quarter turn pixel by pixel: new (c, r) is old (r, h - 1 - c), rows
// from the top.
RasterImage referenceTurn(const RasterImage& old) {
    RasterImage turned;
    std::string error;
    EXPECT_TRUE(allocateRaster(turned, old.height, old.width, old.bpp, !old.alpha.empty(), error));
    const size_t size = old.bytesPerPixel();
    for (uint32_t r = 0; r < old.width; ++r)
        for (uint32_t c = 0; c < old.height; ++c) {
            for (size_t k = 0; k < size; ++k)
                turned.pixels[(size_t(r) * old.height + c) * size + k] =
                    old.pixels[(size_t(old.height - 1 - c) * old.width + r) * size + k];
            if (!old.alpha.empty())
                turned.alpha[size_t(r) * old.height + c] =
                    old.alpha[size_t(old.height - 1 - c) * old.width + r];
        }
    turned.palette = old.palette;
    turned.xDpi = old.yDpi;
    turned.yDpi = old.xDpi;
    return turned;
}

TEST(RotateRight, TiledTurnEqualsThePixelRuleOnManySizes) {
    // Sizes below, at and across the 64-pixel tile, in both directions, and
    // thin pictures of one row or column.
    struct Size {
        uint32_t width, height;
    } sizes[] = {{1, 1},   {1, 200}, {200, 1},  {63, 64},  {64, 64},
                 {65, 63}, {130, 70}, {70, 130}, {129, 193}, {300, 2}};
    for (const Size& size : sizes)
        for (uint32_t bpp : {24u, 8u, 1u})
            for (bool withAlpha : {false, true}) {
                SCOPED_TRACE(testing::Message() << size.width << "x" << size.height << " at "
                                                << bpp << " bits, alpha " << withAlpha);
                Picture picture = randomPicture(size.width, size.height, bpp, withAlpha);
                Picture expected;
                expected.assign(referenceTurn(picture.raster()), picture.GetType());
                expected.SetJpegQuality(picture.GetJpegQuality());
                ASSERT_TRUE(picture.RotateRight());
                expectSamePicture(picture, expected);
            }
}

TEST(Crop, KeepingEverythingStillResetsWhatACropResets) {
    // Bounds that clamp or swap to the whole picture, at both kinds of depth.
    struct Bounds {
        long left, top, right, bottom;
    } bounds[] = {{0, 0, 40, 30}, {0, 0, 240, 160}, {-5, -5, 1000, 1000}, {40, 30, 0, 0}};
    for (uint32_t bpp : {24u, 4u})
        for (const Bounds& b : bounds) {
            SCOPED_TRACE(testing::Message() << bpp << " bits, " << b.left << ", " << b.top << ", "
                                            << b.right << ", " << b.bottom);
            Picture picture = randomPicture(40, 30, bpp, true);
            const RasterImage before = picture.raster();
            ASSERT_TRUE(picture.Crop(b.left, b.top, b.right, b.bottom));
            const RasterImage& after = picture.raster();
            EXPECT_EQ(after.width, 40u);
            EXPECT_EQ(after.height, 30u);
            EXPECT_EQ(after.bpp, bpp);
            EXPECT_TRUE(after.pixels == before.pixels);
            EXPECT_TRUE(after.palette == before.palette);
            EXPECT_TRUE(after.alpha.empty());
            EXPECT_EQ(after.xDpi, 96u);
            EXPECT_EQ(after.yDpi, 96u);
            EXPECT_EQ(picture.GetJpegQuality(), 75);
            EXPECT_EQ(picture.GetType(), 6);
        }
}

}  // namespace
}  // namespace picarta
