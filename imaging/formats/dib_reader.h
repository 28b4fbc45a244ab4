#pragma once
// The device-independent bitmap (the part of a BMP file after its 14-byte
// file header, and the image of an ICO entry): header, palette and pixels.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "raster.h"

namespace picarta {

enum DibCompression : uint32_t {
    DIB_RGB = 0,
    DIB_RLE8 = 1,
    DIB_RLE4 = 2,
    DIB_BITFIELDS = 3,
    DIB_JPEG = 4,  // the pixels are a whole JPEG file
    DIB_PNG = 5,   // the pixels are a whole PNG file
    DIB_ALPHABITFIELDS = 6,
};

struct DibInfo {
    uint32_t headerSize = 0;
    bool coreHeader = false;  // BITMAPCOREHEADER: 16-bit sizes, 3-byte palette entries
    uint64_t width = 0;
    uint64_t height = 0;      // always positive; see topDown
    bool topDown = false;     // rows stored top row first (negative height)
    uint32_t bitCount = 0;    // 1, 2, 4, 8, 16, 24 or 32; any value with DIB_JPEG or DIB_PNG
    uint32_t compression = DIB_RGB;  // one of DibCompression
    uint32_t colorsUsed = 0;
    uint32_t imageSize = 0;   // the stored pixels' bytes; 0 where the writer left it out
    int32_t xPelsPerMeter = 0;
    int32_t yPelsPerMeter = 0;
    uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha (16 and 32 bits)
    size_t paletteOffset = 0;  // from the start of the DIB, after header and masks
};

// Reads and checks the header at the start of `dib`. Sizes 12 (OS/2 1.x core),
// 16 to 64 (OS/2 2.x), 40, 52, 56, 108 and 124 (Windows) are understood.
bool readDibInfo(std::span<const uint8_t> dib, DibInfo& info, std::string& error);

// Where the pixels start when they follow the palette: past the header, the
// masks and as many palette entries as the header declares.
size_t dibPaletteEnd(const DibInfo& info);

// The bytes of `rows` uncompressed rows of `width` pixels at `bits` bits,
// each padded to 4 bytes but the last, whose padding may be missing.
uint64_t dibRowBytes(uint64_t width, uint64_t rows, uint32_t bits);

// Decodes palette and pixels into `out` at the held depth (1/2/4/8-bit files
// indexed as 1/4/4/8, 16/24/32-bit as 24 with alpha when an alpha mask is
// given). `pixelOffset` is where the pixels start within `dib`, or 0 for
// "right after the palette"; one inside the palette cuts the palette there.
// On success `pixelEnd` is the offset just past the stored rows
// (uncompressed only; an icon's mask follows there). DIB_JPEG and DIB_PNG,
// whose pixels are another file, are refused as unsupported here.
//
// Run-length data: a run or literal that passes the row's end is clipped,
// codes that move below the last row end the picture, and pixels that no code
// reaches keep index 0. The data may end without an end-of-bitmap code only
// once every row has been reached.
bool decodeDibPixels(const DibInfo& info, std::span<const uint8_t> dib, size_t pixelOffset,
                     RasterImage& out, size_t& pixelEnd, std::string& error);

}  // namespace picarta
