/*
 * Checks the limits on picture buffers: the byte count worked out from a size, the depth chosen
 * for holding a picture, and the refusal of an allocation without touching the image passed in.
 */
#include <gtest/gtest.h>

#include "picture_limits.h"
#include "raster.h"

namespace picarta {
namespace {

TEST(ImageLimits, RefusesEmptyOverflowingAndOversizedBuffers) {
    // 2^32 x 2^32 pixels wrap to 0 in 64 bits, so a product taken before the check would look
    // tiny.
    struct Case {
        uint64_t width, height, bytesPerPixel;
        bool accepted;
    } cases[] = {
        {1, 1, 3, true},
        {10000, 10000, 3, true},
        {0, 10, 3, false},
        {10, 0, 3, false},
        {100000, 100000, 3, false},          // 10^10 pixels
        {UINT64_MAX, 2, 1, false},            // wraps 64 bits
        {uint64_t(1) << 32, uint64_t(1) << 32, 3, false},
        {MAX_PICTURE_PIXELS, 1, 1, true},
        {MAX_PICTURE_PIXELS + 1, 1, 1, false},
        {MAX_PICTURE_PIXELS, 1, 16, false},  // pixels fit, bytes do not
    };
    for (const Case& c : cases) {
        size_t bytes = 0;
        EXPECT_EQ(checkedImageBytes(c.width, c.height, c.bytesPerPixel, bytes), c.accepted)
            << c.width << " x " << c.height << " x " << c.bytesPerPixel;
        if (c.accepted) {
            // This plain product is exact here, because accepted sizes do not wrap.
            EXPECT_EQ(bytes, c.width * c.height * c.bytesPerPixel);
        }
    }
}

TEST(ImageLimits, HeldDepthRoundsUpToOneFourEightOrTwentyFour) {
    // Indexed by the source depth, 0 to 32: 2 bits are held as 4, 5 bits as 8, 9 bits as 24.
    const uint32_t expected[33] = {1, 1, 4, 4, 4, 8, 8, 8, 8, 24, 24, 24, 24, 24, 24, 24, 24,
                                   24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24};
    for (uint32_t bits = 0; bits <= 32; ++bits) EXPECT_EQ(heldDepth(bits), expected[bits]) << bits;
}

TEST(ImageLimits, AllocationOverTheLimitLeavesTheImageAlone) {
    RasterImage image;
    std::string error;
    ASSERT_TRUE(allocateRaster(image, 3, 2, 8, true, error));
    EXPECT_EQ(image.pixels.size(), 6u);
    EXPECT_EQ(image.palette.size(), 256u);
    EXPECT_EQ(image.alpha.size(), 6u);
    // The refusal comes after a successful call on the same image, so the 3 x 2 picture must still
    // be there afterwards.
    EXPECT_FALSE(allocateRaster(image, 100000, 100000, 24, false, error));
    EXPECT_NE(error.find("100000 x 100000"), std::string::npos);
    EXPECT_EQ(image.width, 3u);
    EXPECT_EQ(image.pixels.size(), 6u);
    // Refused for its depth, as 4 x 4 is small enough: 16 is not a depth a raster is held in.
    EXPECT_FALSE(allocateRaster(image, 4, 4, 16, false, error));
}

}  // namespace
}  // namespace picarta
