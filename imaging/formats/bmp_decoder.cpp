// Windows and OS/2 bitmap files: a 14-byte file header ("BM", size, reserved,
// pixel offset) followed by a device-independent bitmap, whose pixels may be
// a whole JPEG or PNG file.
#include <algorithm>

#include "byte_reader.h"
#include "decoders.h"
#include "dib_reader.h"
#include "picture_limits.h"

namespace picarta {

namespace {

// Pixels per metre to dots per inch, rounded to the nearest whole dot; a
// missing or nonsensical value gives the default 96.
uint32_t dpiFromPelsPerMeter(int32_t perMeter) {
    if (perMeter <= 0) return 96;
    uint32_t dpi = uint32_t((uint64_t(perMeter) * 254 + 5000) / 10000);
    return dpi == 0 ? 96 : dpi;
}

// A BMP whose pixels are a whole JPEG or PNG file (BI_JPEG, BI_PNG), decoded
// by that format's decoder. The stream runs from the pixel offset for the
// header's image size, or to the end of the file where that is not given.
bool decodeEmbedded(std::span<const uint8_t> data, uint32_t pixelOffset, const DibInfo& info,
                    RasterImage& out, std::string& error, unsigned threads) {
    const bool jpeg = info.compression == DIB_JPEG;
    const std::string what = jpeg ? "embedded JPEG data" : "embedded PNG data";
    const size_t start = pixelOffset != 0 ? pixelOffset : 14 + info.paletteOffset;
    if (start >= data.size()) {
        error = what + " lies outside the file";
        return false;
    }
    std::span<const uint8_t> stream = data.subspan(start);
    if (info.imageSize != 0 && info.imageSize < stream.size())
        stream = stream.first(info.imageSize);
    std::string reason;
    if (!(jpeg ? decodeJpeg(stream, out, reason, threads) : decodePng(stream, out, reason))) {
        if (reason.empty()) reason = jpeg ? "not a JPEG stream" : "not a PNG file";
        error = what + ": " + reason;
        return false;
    }
    return true;
}

}  // namespace

bool decodeBmp(std::span<const uint8_t> data, RasterImage& out, std::string& error,
               unsigned threads) {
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
    if (info.compression == DIB_JPEG || info.compression == DIB_PNG) {
        if (!decodeEmbedded(data, pixelOffset, info, out, error, threads)) return false;
    } else {
        // An offset of 0 (some writers) means the pixels follow the palette.
        // So does one inside the headers or the palette (a writer's slip)
        // when the pixels fit there; otherwise one inside the palette means
        // the palette is shorter than its header says, and pixels at the
        // offset cut it there.
        const uint64_t paletteEnd = 14 + dibPaletteEnd(info);
        uint64_t offset = pixelOffset == 0 ? paletteEnd : pixelOffset;
        if (offset < paletteEnd) {
            // A size over the picture limit is refused below; it fits nowhere.
            size_t ignored = 0;
            const bool rle = info.compression == DIB_RLE8 || info.compression == DIB_RLE4;
            const uint64_t needed = !checkedImageBytes(info.width, info.height, 4, ignored) ? 0
                                    : rle ? info.imageSize
                                          : dibRowBytes(info.width, info.height, info.bitCount);
            const uint64_t afterPalette = data.size() - std::min<uint64_t>(paletteEnd, data.size());
            if (needed != 0 && needed <= afterPalette) {
                offset = paletteEnd;
            } else if (offset < 14 + info.paletteOffset) {
                error = "pixel data offset " + std::to_string(pixelOffset) +
                        " lies inside the header, and no pixel data follows the palette";
                return false;
            }
        }
        size_t pixelEnd = 0;
        if (!decodeDibPixels(info, dib, size_t(offset - 14), out, pixelEnd, error)) return false;
    }
    out.xDpi = dpiFromPelsPerMeter(info.xPelsPerMeter);
    out.yDpi = dpiFromPelsPerMeter(info.yPelsPerMeter);
    return true;
}

}  // namespace picarta
