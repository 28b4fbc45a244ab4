// Icon and cursor files: a directory of images, of which the first is
// decoded. An entry holds either a PNG file or a device-independent bitmap of
// double height: the colour image, then a 1-bit mask whose set bits mark
// transparent pixels.
#include <algorithm>
#include <new>

#include "byte_reader.h"
#include "decoders.h"
#include "dib_reader.h"
#include "picture_limits.h"

namespace picarta {

namespace {

constexpr uint8_t PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// The colour rows and the mask of a bitmap of `height` rows, following its
// palette, fit in `bytes`.
bool rowsAndMaskFit(const DibInfo& info, uint64_t height, uint64_t bytes) {
    // Sizes over the picture limit are refused later; the sums below then
    // cannot overflow.
    size_t ignored = 0;
    if (!checkedImageBytes(info.width, height, 4, ignored)) return false;
    const uint64_t colourStride = (info.width * info.bitCount + 31) / 32 * 4;
    const uint64_t maskBytes = dibRowBytes(info.width, height, 1);
    return dibPaletteEnd(info) + colourStride * height + maskBytes <= bytes;
}

// `listedHeight` is the directory's height (0 standing for 256), `listedBytes`
// the directory's byte count of the image.
bool decodeIconBitmap(std::span<const uint8_t> image, unsigned listedHeight, uint32_t listedBytes,
                      RasterImage& out, std::string& error) {
    DibInfo info;
    if (!readDibInfo(image, info, error)) return false;
    if (info.compression != DIB_RGB && info.compression != DIB_BITFIELDS) {
        error = "unsupported icon compression " + std::to_string(info.compression);
        return false;
    }
    // The stored height covers the colour image and the mask. A few writers
    // store the directory's height itself, others give the directory the
    // doubled height too: where the two heights agree, the bitmap is taken
    // at that height only when its rows and mask fit in the image's bytes.
    const uint64_t bytes = std::min<uint64_t>(image.size(), listedBytes);
    if (info.height != listedHeight || !rowsAndMaskFit(info, info.height, bytes)) info.height /= 2;
    if (info.height == 0) {
        error = "icon height is 0";
        return false;
    }
    const bool ownAlpha = info.bitCount == 32;
    if (ownAlpha && info.compression == DIB_RGB) info.masks[3] = 0xFF000000;
    size_t maskOffset = 0;
    if (!decodeDibPixels(info, image, 0, out, maskOffset, error)) return false;

    // Old 32-bit icons leave the alpha byte at 0 and rely on the mask.
    if (ownAlpha && !out.alpha.empty() &&
        std::any_of(out.alpha.begin(), out.alpha.end(), [](uint8_t a) { return a != 0; }))
        return true;

    const uint64_t maskStride = (info.width + 31) / 32 * 4;
    const uint64_t maskBytes = maskStride * info.height;  // bounded by the picture limit
    if (maskOffset >= image.size()) {
        // No mask at all: every pixel is opaque, so no alpha channel.
        out.alpha.clear();
        return true;
    }
    if (maskBytes > image.size() - maskOffset) {
        error = "icon mask is truncated";
        return false;
    }
    try {
        out.alpha.assign(size_t(out.width) * out.height, 255);
    } catch (const std::bad_alloc&) {
        error = "out of memory for the icon mask";
        return false;
    }
    for (uint64_t fileRow = 0; fileRow < info.height; ++fileRow) {
        const uint8_t* bits = image.data() + maskOffset + fileRow * maskStride;
        uint64_t y = info.topDown ? fileRow : info.height - 1 - fileRow;
        uint8_t* alpha = out.alpha.data() + y * out.width;
        for (uint32_t x = 0; x < out.width; ++x)
            if (bits[x / 8] & (0x80 >> (x % 8))) alpha[x] = 0;
    }
    return true;
}

}  // namespace

bool decodeIco(std::span<const uint8_t> data, RasterImage& out, std::string& error, unsigned) {
    error.clear();
    ByteReader in(data);
    uint16_t reserved = in.u16(), type = in.u16(), count = in.u16();
    if (!in.ok() || reserved != 0 || (type != 1 && type != 2) || count == 0) return false;
    // The first directory entry: sizes, colours, planes or hotspot, bytes, offset.
    in.u8();  // width
    unsigned listedHeight = in.u8();
    if (listedHeight == 0) listedHeight = 256;
    in.skip(6);
    uint32_t bytes = in.u32(), offset = in.u32();
    if (!in.ok()) {
        error = "truncated icon directory";
        return false;
    }
    if (offset < in.position()) {
        error = "icon image offset " + std::to_string(offset) + " lies inside the directory";
        return false;
    }
    if (bytes == 0 || offset >= data.size()) {
        error = "icon image at offset " + std::to_string(offset) + " lies outside the file";
        return false;
    }
    // The image's own header tells its length; the directory's byte count is
    // not needed.
    std::span<const uint8_t> image = data.subspan(offset);
    if (image.size() >= sizeof PNG_SIGNATURE &&
        std::equal(PNG_SIGNATURE, PNG_SIGNATURE + sizeof PNG_SIGNATURE, image.begin())) {
        if (decodePng(image, out, error)) return true;
        error = "PNG icon image: " + (error.empty() ? std::string("not decoded") : error);
        return false;
    }
    return decodeIconBitmap(image, listedHeight, bytes, out, error);
}

}  // namespace picarta
