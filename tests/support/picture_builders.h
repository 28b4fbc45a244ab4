#pragma once
// Small pictures built pixel by pixel for the imaging and conversion tests.
// Coordinates here are column x from the left and row y from the BOTTOM,
// the way the resampling rules count them; crops count rows from the top.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "picture.h"
#include "raster.h"

namespace picarta::test {

using Rgb = std::array<uint8_t, 3>;

// A 24-bit picture whose pixel (x, y from the bottom) is colour(x, y).
inline Picture makeRgbPicture(uint32_t width, uint32_t height,
                              const std::function<Rgb(uint32_t, uint32_t)>& colour,
                              int formatCode = 1) {
    RasterImage image;
    std::string error;
    EXPECT_TRUE(allocateRaster(image, width, height, 24, false, error)) << error;
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = image.row(height - 1 - y);
        for (uint32_t x = 0; x < width; ++x) {
            const Rgb c = colour(x, y);
            row[3 * x] = c[0];
            row[3 * x + 1] = c[1];
            row[3 * x + 2] = c[2];
        }
    }
    Picture picture;
    picture.assign(std::move(image), formatCode);
    return picture;
}

inline Picture makeUniformPicture(uint32_t width, uint32_t height, uint8_t value) {
    return makeRgbPicture(width, height, [value](uint32_t, uint32_t) { return Rgb{value, value, value}; });
}

// Pixel (x, y from the bottom) of a 24-bit picture.
inline Rgb pixelAt(const Picture& picture, uint32_t x, uint32_t y) {
    const RasterImage& image = picture.raster();
    const uint8_t* p = image.row(image.height - 1 - y) + 3 * size_t(x);
    return {p[0], p[1], p[2]};
}

// Pixel (x, row from the TOP) of a 24-bit picture, the way crops and the
// quarter turn count rows.
inline Rgb pixelFromTop(const Picture& picture, uint32_t x, uint32_t row) {
    return pixelAt(picture, x, picture.GetHeight() - 1 - row);
}

// Coordinates packed into a pixel, for checking which source pixel an
// operation took: red and green hold x (up to 4095), blue and green y.
inline Rgb encodeCoordinates(uint32_t x, uint32_t y) {
    return {uint8_t(x & 0xFF), uint8_t(((x >> 8) & 0x0F) | ((y >> 8) << 4)), uint8_t(y & 0xFF)};
}
inline std::pair<uint32_t, uint32_t> decodeCoordinates(const Rgb& c) {
    return {c[0] | ((c[1] & 0x0Fu) << 8), c[2] | ((c[1] >> 4) << 8)};
}

inline Picture makeCoordinatePicture(uint32_t width, uint32_t height) {
    return makeRgbPicture(width, height, encodeCoordinates);
}

// Everything an operation could change, for byte-for-byte comparisons.
inline void expectSamePicture(const Picture& actual, const Picture& expected) {
    EXPECT_EQ(actual.IsValid(), expected.IsValid());
    EXPECT_EQ(actual.GetType(), expected.GetType());
    EXPECT_EQ(actual.GetJpegQuality(), expected.GetJpegQuality());
    const RasterImage& a = actual.raster();
    const RasterImage& e = expected.raster();
    EXPECT_EQ(a.width, e.width);
    EXPECT_EQ(a.height, e.height);
    EXPECT_EQ(a.bpp, e.bpp);
    EXPECT_EQ(a.xDpi, e.xDpi);
    EXPECT_EQ(a.yDpi, e.yDpi);
    EXPECT_TRUE(a.pixels == e.pixels) << "pixels differ";
    EXPECT_TRUE(a.palette == e.palette) << "palettes differ";
    EXPECT_TRUE(a.alpha == e.alpha) << "alpha channels differ";
}

}  // namespace picarta::test
