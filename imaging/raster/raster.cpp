/*
 * Prepares pixel buffers and answers questions about their depth and palette. allocateRaster asks
 * checkedImageBytes for the sizes before it touches memory, then builds a new picture aside and
 * moves it into place.
 */
#include "raster.h"

#include <new>

#include "picture_limits.h"

namespace picarta {

bool RasterImage::hasGreyPalette() const {
    if (bpp != 8 || palette.size() != 256) return false;
    for (size_t i = 0; i < 256; ++i) {
        const PaletteEntry& e = palette[i];
        if (e.r != i || e.g != i || e.b != i) return false;
    }
    return true;
}

// A 2-bit file is held at 4 and a 16-bit one at 24; a depth of 0 falls to 1.
uint32_t heldDepth(uint32_t fileBitsPerPixel) {
    if (fileBitsPerPixel <= 1) return 1;
    if (fileBitsPerPixel <= 4) return 4;
    if (fileBitsPerPixel <= 8) return 8;
    return 24;
}

bool allocateRaster(RasterImage& image, uint64_t width, uint64_t height, uint32_t bpp,
                    bool withAlpha, std::string& error) {
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24) {
        error = "unsupported depth " + std::to_string(bpp);
        return false;
    }
    size_t bytes = 0, alphaBytes = 0;
    // Indexed depths take a byte a pixel, so 10 x 10 needs 100 bytes at depth 1 and 300 at 24.
    if (!checkedImageBytes(width, height, bpp == 24 ? 3 : 1, bytes) ||
        (withAlpha && !checkedImageBytes(width, height, 1, alphaBytes))) {
        error = "picture size " + std::to_string(width) + " x " + std::to_string(height) +
                " is empty or over the limit";
        return false;
    }
    try {
        RasterImage fresh;
        fresh.width = uint32_t(width);
        fresh.height = uint32_t(height);
        fresh.bpp = bpp;
        fresh.pixels.assign(bytes, 0);
        if (bpp != 24) fresh.palette.assign(size_t(1) << bpp, PaletteEntry{});
        if (withAlpha) fresh.alpha.assign(alphaBytes, 255);
        // The old resolution is carried over; everything else, the damage note included, starts
        // afresh.
        fresh.xDpi = image.xDpi;
        fresh.yDpi = image.yDpi;
        image = std::move(fresh);
    } catch (const std::bad_alloc&) {
        error = "out of memory for a " + std::to_string(width) + " x " + std::to_string(height) +
                " picture";
        return false;
    }
    return true;
}

}  // namespace picarta
