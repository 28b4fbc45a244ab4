// Truevision TGA files: types 1 (colour-mapped), 2 (true colour), 3 (grey,
// at 8 bits, or 16 bits of grey and alpha read as grey) and their run-length
// forms 9, 10 and 11.
//
// TGA has no signature, so a file is taken for a TGA only when its whole
// header is consistent: a known image type, a colour map present exactly
// when the type needs one, a depth the type allows, an entry size the map
// allows, no interleaving, and a non-zero size. The optional footer is not
// needed and not read.
#include <algorithm>

#include "byte_reader.h"
#include "decoders.h"
#include "picture_limits.h"

namespace picarta {

namespace {

struct TgaHeader {
    uint8_t idLength, colorMapType, imageType;
    uint16_t mapFirst, mapLength;
    uint8_t mapEntryBits;
    uint16_t width, height;
    uint8_t pixelBits, descriptor;
};

bool isColourBits(uint8_t bits) { return bits == 15 || bits == 16 || bits == 24 || bits == 32; }

bool headerIsConsistent(const TgaHeader& h) {
    const unsigned kind = h.imageType & 7u;
    const unsigned alphaBits = h.descriptor & 15u;
    if (h.colorMapType > 1) return false;
    if ((h.imageType & ~8u) < 1 || (h.imageType & ~8u) > 3) return false;
    if ((h.descriptor & 0xC0) != 0 || alphaBits > 8) return false;  // no interleaving
    if (h.width == 0 || h.height == 0) return false;
    if (h.colorMapType == 1) {
        if (!isColourBits(h.mapEntryBits) || h.mapLength == 0) return false;
    } else if (h.mapLength != 0 || (h.mapEntryBits != 0 && !isColourBits(h.mapEntryBits))) {
        return false;
    }
    switch (kind) {
        case 1:  // colour-mapped: 8-bit indices into a map that fits them
            return h.colorMapType == 1 && h.pixelBits == 8 && h.mapFirst + h.mapLength <= 256;
        case 2:  // true colour, with an unused map allowed
            if (!isColourBits(h.pixelBits)) return false;
            if (h.pixelBits == 24 && alphaBits != 0) return false;
            if (h.pixelBits <= 16 && alphaBits > 1) return false;
            return true;
        default:  // grey, or grey and alpha
            return h.colorMapType == 0 && (h.pixelBits == 8 || h.pixelBits == 16);
    }
}

// One colour of 15, 16, 24 or 32 bits, stored blue first.
struct Colour {
    uint8_t r, g, b, a;
};

Colour readColour(const uint8_t* p, unsigned bits, bool sixteenBitAlpha) {
    if (bits <= 16) {
        unsigned v = unsigned(p[0]) | unsigned(p[1]) << 8;
        uint8_t a = sixteenBitAlpha ? ((v & 0x8000) ? 255 : 0) : 255;
        return {widenChannel((v >> 10) & 31, 5), widenChannel((v >> 5) & 31, 5),
                widenChannel(v & 31, 5), a};
    }
    return {p[2], p[1], p[0], bits == 32 ? p[3] : uint8_t(255)};
}

}  // namespace

bool decodeTga(std::span<const uint8_t> data, RasterImage& out, std::string& error, unsigned) {
    error.clear();
    ByteReader in(data);
    TgaHeader h{};
    h.idLength = in.u8();
    h.colorMapType = in.u8();
    h.imageType = in.u8();
    h.mapFirst = in.u16();
    h.mapLength = in.u16();
    h.mapEntryBits = in.u8();
    in.u16();  // x origin
    in.u16();  // y origin
    h.width = in.u16();
    h.height = in.u16();
    h.pixelBits = in.u8();
    h.descriptor = in.u8();
    if (!in.ok() || !headerIsConsistent(h)) return false;

    const unsigned kind = h.imageType & 7u;
    const bool rle = (h.imageType & 8) != 0;
    const uint32_t held = kind == 2 ? 24 : 8;
    const bool withAlpha = (kind == 2 && (h.pixelBits == 32 || (h.pixelBits == 16 &&
                                                                (h.descriptor & 15) == 1))) ||
                           (kind == 1 && h.mapEntryBits == 32);
    const size_t pixelBytes = (h.pixelBits + 7u) / 8u;
    const uint64_t pixels = uint64_t(h.width) * h.height;
    size_t limitBytes = 0;
    if (!checkedImageBytes(h.width, h.height, held == 24 ? 3 : 1, limitBytes)) {
        error = "picture size " + std::to_string(h.width) + " x " + std::to_string(h.height) +
                " is over the limit";
        return false;
    }

    in.skip(h.idLength);
    const size_t mapEntryBytes = (h.mapEntryBits + 7u) / 8u;
    std::span<const uint8_t> map = in.bytes(size_t(h.mapLength) * mapEntryBytes);
    if (!in.ok()) {
        error = "truncated colour map";
        return false;
    }
    // Uncompressed data must all be there; run-length data needs at least one
    // packet per 128 pixels, so a short file is refused before allocating.
    const uint64_t minimumBytes =
        rle ? (pixels + 127) / 128 * (1 + pixelBytes) : pixels * pixelBytes;
    if (minimumBytes > in.remaining()) {
        error = "pixel data is truncated";
        return false;
    }

    RasterImage image;
    if (!allocateRaster(image, h.width, h.height, held, withAlpha, error)) return false;
    uint8_t mapAlpha[256];
    std::fill(mapAlpha, mapAlpha + 256, uint8_t(255));
    if (kind == 1) {
        for (size_t k = 0; k < h.mapLength; ++k) {
            Colour c = readColour(map.data() + k * mapEntryBytes, h.mapEntryBits, false);
            image.palette[h.mapFirst + k] = PaletteEntry{c.r, c.g, c.b};
            mapAlpha[h.mapFirst + k] = c.a;
        }
    } else if (kind == 3) {
        for (unsigned i = 0; i < 256; ++i)
            image.palette[i] = PaletteEntry{uint8_t(i), uint8_t(i), uint8_t(i)};
    }

    const bool topDown = (h.descriptor & 0x20) != 0;
    const bool rightToLeft = (h.descriptor & 0x10) != 0;
    const bool sixteenBitAlpha = h.pixelBits == 16 && (h.descriptor & 15) == 1;
    // Stores the i-th pixel in file order.
    auto store = [&](uint64_t i, const uint8_t* p) {
        uint32_t fileRow = uint32_t(i / h.width), fileCol = uint32_t(i % h.width);
        uint32_t x = rightToLeft ? h.width - 1 - fileCol : fileCol;
        uint32_t y = topDown ? fileRow : h.height - 1 - fileRow;
        size_t at = size_t(y) * h.width + x;
        if (kind == 2) {
            Colour c = readColour(p, h.pixelBits, sixteenBitAlpha);
            uint8_t* dst = image.pixels.data() + at * 3;
            dst[0] = c.r, dst[1] = c.g, dst[2] = c.b;
            if (withAlpha) image.alpha[at] = c.a;
        } else {
            // Grey and alpha store the grey level first; the alpha is dropped.
            image.pixels[at] = p[0];
            if (withAlpha) image.alpha[at] = mapAlpha[p[0]];
        }
    };

    if (!rle) {
        std::span<const uint8_t> raw = in.bytes(size_t(pixels * pixelBytes));
        for (uint64_t i = 0; i < pixels; ++i) store(i, raw.data() + i * pixelBytes);
    } else {
        // Packets may run across rows; one that passes the last pixel is cut.
        uint64_t i = 0;
        while (i < pixels) {
            uint8_t packet = in.u8();
            uint64_t count = std::min<uint64_t>((packet & 0x7Fu) + 1u, pixels - i);
            std::span<const uint8_t> values =
                in.bytes((packet & 0x80) ? pixelBytes : size_t(count) * pixelBytes);
            if (!in.ok()) {
                error = "run-length pixel data is truncated";
                return false;
            }
            for (uint64_t k = 0; k < count; ++k, ++i)
                store(i, values.data() + ((packet & 0x80) ? 0 : k * pixelBytes));
        }
    }
    out = std::move(image);
    return true;
}

}  // namespace picarta
