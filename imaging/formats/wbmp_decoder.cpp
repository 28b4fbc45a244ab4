// Wireless bitmaps (WBMP type 0): a type field of 0, a fixed header byte of
// 0, width and height as multi-byte integers (7 bits per byte, high bit set
// on every byte but the last), then 1-bit rows padded to whole bytes, 1 for
// white.
//
// WBMP has no signature, so a file is taken for one only when the fields are
// minimal encodings of at most four bytes, both sides are non-zero and the
// file ends exactly where the last row does.
#include "byte_reader.h"
#include "decoders.h"
#include "picture_limits.h"

namespace picarta {

namespace {

// A multi-byte integer of at most 4 bytes without leading zero groups.
bool readMultiByte(ByteReader& in, uint64_t& value) {
    value = 0;
    for (int i = 0; i < 4; ++i) {
        uint8_t b = in.u8();
        if (!in.ok() || (i == 0 && b == 0x80)) return false;
        value = value << 7 | (b & 0x7Fu);
        if ((b & 0x80) == 0) return true;
    }
    return false;
}

}  // namespace

bool decodeWbmp(std::span<const uint8_t> data, RasterImage& out, std::string& error, unsigned) {
    error.clear();
    ByteReader in(data);
    uint64_t width = 0, height = 0;
    if (in.u8() != 0 || in.u8() != 0 || !in.ok()) return false;
    if (!readMultiByte(in, width) || !readMultiByte(in, height) || width == 0 || height == 0)
        return false;
    const uint64_t stride = (width + 7) / 8;
    const uint64_t needed = stride * height;  // both below 2^28: no overflow
    if (needed != in.remaining()) {
        if (needed < in.remaining()) return false;  // trailing bytes: not a WBMP
        error = "pixel data is truncated";
        return false;
    }
    RasterImage image;
    if (!allocateRaster(image, width, height, 1, false, error)) return false;
    image.palette[0] = PaletteEntry{0, 0, 0};
    image.palette[1] = PaletteEntry{255, 255, 255};
    std::span<const uint8_t> bits = in.bytes(size_t(needed));
    for (uint32_t y = 0; y < image.height; ++y) {
        const uint8_t* src = bits.data() + size_t(y) * stride;
        uint8_t* dst = image.row(y);
        for (uint32_t x = 0; x < image.width; ++x) dst[x] = (src[x / 8] >> (7 - x % 8)) & 1;
    }
    out = std::move(image);
    return true;
}

}  // namespace picarta
