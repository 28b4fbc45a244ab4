// Windows and OS/2 bitmap files: a 14-byte file header ("BM", size, reserved,
// pixel offset) followed by a device-independent bitmap.
#include "decoders.h"
#include "byte_reader.h"
#include "dib_reader.h"

namespace picarta {

namespace {

// Pixels per metre to dots per inch, rounded to the nearest whole dot; a
// missing or nonsensical value gives the default 96.
uint32_t dpiFromPelsPerMeter(int32_t perMeter) {
    if (perMeter <= 0) return 96;
    uint32_t dpi = uint32_t((uint64_t(perMeter) * 254 + 5000) / 10000);
    return dpi == 0 ? 96 : dpi;
}

}  // namespace

bool decodeBmp(std::span<const uint8_t> data, RasterImage& out, std::string& error) {
    error.clear();
    if (data.size() < 2 || data[0] != 'B' || data[1] != 'M') return false;
    ByteReader header(data, 10);
    uint32_t pixelOffset = header.u32();
    if (!header.ok() || data.size() < 18) {
        error = "truncated file header";
        return false;
    }
    std::span<const uint8_t> dib = data.subspan(14);
    DibInfo info;
    if (!readDibInfo(dib, info, error)) return false;
    // An offset of 0 (some writers) means the pixels follow the palette.
    if (pixelOffset != 0 && pixelOffset < 14 + info.paletteOffset) {
        error = "pixel data offset " + std::to_string(pixelOffset) + " lies inside the header";
        return false;
    }
    size_t pixelEnd = 0;
    if (!decodeDibPixels(info, dib, pixelOffset == 0 ? 0 : pixelOffset - 14, out, pixelEnd, error))
        return false;
    out.xDpi = dpiFromPelsPerMeter(info.xPelsPerMeter);
    out.yDpi = dpiFromPelsPerMeter(info.yPelsPerMeter);
    return true;
}

}  // namespace picarta
