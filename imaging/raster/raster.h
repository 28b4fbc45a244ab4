#pragma once
// The pixels of one picture in memory, as every decoder delivers them and
// every operation works on them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace picarta {

struct PaletteEntry {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const PaletteEntry&) const = default;
};

// Layout:
// - rows are stored top row first, with no padding between rows;
// - at 24 bits per pixel each pixel is three bytes: red, green, blue;
// - at 1, 4 and 8 bits per pixel each pixel is one byte holding its palette
//   index (unpacked, whatever the depth), and `palette` has exactly
//   2, 16 or 256 entries (1 << bpp);
// - `alpha` is empty, or one opacity byte per pixel in the same order.
struct RasterImage {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bpp = 0;  // 0 (no image), 1, 4, 8 or 24
    std::vector<uint8_t> pixels;
    std::vector<PaletteEntry> palette;
    std::vector<uint8_t> alpha;
    uint32_t xDpi = 96;
    uint32_t yDpi = 96;
    // What the decoder had to mend to decode the file (a JPEG cut short or
    // with corrupt data, in libjpeg's words); empty for an undamaged file.
    std::string damage;

    bool empty() const { return bpp == 0 || width == 0 || height == 0; }
    size_t bytesPerPixel() const { return bpp == 24 ? 3 : 1; }
    size_t stride() const { return size_t(width) * bytesPerPixel(); }
    uint8_t* row(uint32_t y) { return pixels.data() + size_t(y) * stride(); }
    const uint8_t* row(uint32_t y) const { return pixels.data() + size_t(y) * stride(); }
    bool isIndexed() const { return bpp == 1 || bpp == 4 || bpp == 8; }
    // An 8-bit palette whose entry i is (i, i, i) for all 256 entries.
    bool hasGreyPalette() const;
};

// The held depth for a file depth: the smallest of 1, 4, 8 not below it,
// and 24 for anything above 8 bits per pixel.
uint32_t heldDepth(uint32_t fileBitsPerPixel);

// Prepares `image` for width x height pixels at the held depth `bpp`
// (pixels zeroed, palette sized to 1 << bpp and black for indexed depths,
// alpha allocated when `withAlpha`). Refuses sizes over the picture limit
// (see picture_limits.h) and allocations that fail; `error` then says why and
// `image` is left as it was.
bool allocateRaster(RasterImage& image, uint64_t width, uint64_t height, uint32_t bpp,
                    bool withAlpha, std::string& error);

}  // namespace picarta
