/*
 * Checks the conversion of a picture to a bitmap by turning the bitmap back into an image and
 * reading its pixels, for an indexed picture, an RGB one and an empty one.
 */
#include "display_image.h"

#include <gtest/gtest.h>

#include <wx/image.h>

namespace picarta::ui {
namespace {

TEST(DisplayImage, ShowsPixelsOneForOneAndIndexedOnesThroughThePalette) {
    RasterImage indexed;
    std::string error;
    ASSERT_TRUE(allocateRaster(indexed, 3, 2, 4, false, error)) << error;
    indexed.palette[1] = {200, 10, 20};
    indexed.palette[15] = {1, 2, 3};
    // One byte per pixel even at 4 bits, row by row: the second row is 15, 1, 0. Palette entry 0
    // is never set and must show as black.
    indexed.pixels = {0, 1, 15, 15, 1, 0};
    RasterImage rgb;
    ASSERT_TRUE(allocateRaster(rgb, 2, 1, 24, false, error)) << error;
    rgb.pixels = {9, 8, 7, 6, 5, 4};

    Picture fromIndexed, fromRgb;
    fromIndexed.assign(indexed, FORMAT_GIF);
    fromRgb.assign(rgb, FORMAT_PNG);
    const wxImage shownIndexed = makeDisplayBitmap(fromIndexed).ConvertToImage();
    const wxImage shownRgb = makeDisplayBitmap(fromRgb).ConvertToImage();
    ASSERT_EQ(shownIndexed.GetSize(), wxSize(3, 2));
    const PaletteEntry expected[] = {{0, 0, 0}, {200, 10, 20}, {1, 2, 3}, {1, 2, 3}, {200, 10, 20}, {0, 0, 0}};
    for (int i = 0; i < 6; ++i) {
        const int x = i % 3, y = i / 3;
        EXPECT_EQ((PaletteEntry{shownIndexed.GetRed(x, y), shownIndexed.GetGreen(x, y),
                                shownIndexed.GetBlue(x, y)}),
                  expected[i])
            << x << "," << y;
    }
    ASSERT_EQ(shownRgb.GetSize(), wxSize(2, 1));
    // The second pixel is the bytes 6, 5, 4, so swapped red and blue would be caught here.
    EXPECT_EQ(shownRgb.GetRed(1, 0), 6);
    EXPECT_EQ(shownRgb.GetGreen(1, 0), 5);
    EXPECT_EQ(shownRgb.GetBlue(1, 0), 4);
    EXPECT_FALSE(makeDisplayBitmap(Picture()).IsOk());
}

}  // namespace
}  // namespace picarta::ui
