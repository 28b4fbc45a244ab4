/*
 * Turns a DIB into a raster in two stages that share one DibInfo. The header stage validates size,
 * depth and compression together, and settles the channel masks and the palette's position, so the
 * pixel stage can index by them without checking again. The pixel stage then fixes the palette
 * length and the pixel start, proves that uncompressed rows are all present, allocates, and
 * unpacks row by row. Run-length data has no length known beforehand, so its own loop checks the
 * input as it goes. Both paths place rows through the same bottom-up mapping.
 */
#include "dib_reader.h"

#include <algorithm>
#include <bit>

#include "byte_reader.h"
#include "picture_limits.h"

namespace picarta {

namespace {

// Where one channel sits in a 16- or 32-bit pixel.
struct ChannelMask {
    uint32_t mask = 0;
    unsigned shift = 0;
    unsigned bits = 0;  // from the lowest to the highest set bit

    // A 5-bit green mask 0x03E0 has 5 trailing and 22 leading zeros, so shift is 5 and bits is 32
    // - 22 - 5 = 5. A zero mask leaves both at 0, since its 32 trailing zeros would make an
    // invalid shift.
    explicit ChannelMask(uint32_t m) : mask(m) {
        if (m == 0) return;
        shift = unsigned(std::countr_zero(m));
        bits = 32 - unsigned(std::countl_zero(m)) - shift;
    }
    uint8_t extract(uint32_t pixel) const {
        // An absent channel reads as 0, and widenChannel is not asked to widen a value of 0 bits.
        if (mask == 0) return 0;
        return widenChannel((pixel & mask) >> shift, bits);
    }
};

bool validDepth(uint32_t bits) {
    return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16 || bits == 24 ||
           bits == 32;
}

// Rows in the file run bottom-up unless the height was negative.
uint64_t imageRow(const DibInfo& info, uint64_t fileRow) {
    // With a height of 10, file row 0 lands in picture row 9. The caller keeps fileRow below the
    // height, or the unsigned subtraction would wrap.
    return info.topDown ? fileRow : info.height - 1 - fileRow;
}

// Interprets the code pairs as a cursor (x, fileRow) moving over the picture. The cursor may pass
// the right edge, and then nothing is drawn until an end-of-line code brings x back to 0. Every
// cell written is first checked against the picture's bounds.
bool decodeRle(const DibInfo& info, std::span<const uint8_t> dib, size_t pixelOffset,
               RasterImage& out, std::string& error) {
    const bool four = info.compression == DIB_RLE4;
    const uint64_t width = info.width, height = info.height;
    uint64_t x = 0, fileRow = 0;
    auto put = [&](uint8_t index) {
        if (x < width && fileRow < height) out.row(uint32_t(imageRow(info, fileRow)))[x] = index;
        ++x;
    };
    ByteReader in(dib, pixelOffset);
    while (fileRow < height) {
        if (in.remaining() < 2) {
            // Some writers leave out the closing end-of-bitmap code.
            if (fileRow + 1 == height && x >= width) return true;
            error = "compressed pixel data ends early";
            return false;
        }
        uint8_t count = in.u8(), value = in.u8();
        if (count > 0) {
            // In RLE4 the two nibbles of `value` alternate, high one first: count 3 with value
            // 0x12 gives 1, 2, 1.
            for (unsigned i = 0; i < count && x < width; ++i)
                put(four ? uint8_t(i % 2 == 0 ? value >> 4 : value & 15) : value);
            continue;
        }
        if (value == 0) {  // end of line
            x = 0;
            ++fileRow;
        } else if (value == 1) {  // end of bitmap
            return true;
        } else if (value == 2) {  // delta: move right and up
            uint8_t dx = in.u8(), dy = in.u8();
            if (!in.ok()) {
                error = "compressed pixel data ends inside a delta code";
                return false;
            }
            // A delta can carry the cursor beyond either edge. Past the last row the outer loop
            // ends and the decode succeeds.
            x += dx;
            fileRow += dy;
        } else {  // literal run of `value` pixels, padded to 16 bits
            // Five RLE4 pixels take 3 bytes and one of padding, so 4 are consumed. The whole run
            // is taken even when its pixels are clipped below, which keeps the next code pair
            // aligned.
            size_t bytes = four ? (size_t(value) + 1) / 2 : value;
            std::span<const uint8_t> run = in.bytes(bytes + (bytes & 1));
            if (run.empty()) {
                error = "compressed pixel data ends inside a literal run";
                return false;
            }
            for (unsigned i = 0; i < value && x < width; ++i)
                put(four ? uint8_t(i % 2 == 0 ? run[i / 2] >> 4 : run[i / 2] & 15) : run[i]);
        }
    }
    return true;
}

}  // namespace

bool readDibInfo(std::span<const uint8_t> dib, DibInfo& info, std::string& error) {
    // Clears whatever an earlier call left, because several branches below rely on the defaults: a
    // core header keeps DIB_RGB, and masks that are not set stay 0.
    info = DibInfo{};
    ByteReader in(dib);
    info.headerSize = in.u32();
    if (!in.ok()) {
        error = "truncated bitmap header";
        return false;
    }
    const uint32_t size = info.headerSize;
    // Within 16 to 64, the sizes 40, 52 and 56 are taken as Windows headers and the rest as OS/2.
    // Sizes above 64 are read as Windows headers too, whatever their exact value.
    const bool os2 = size >= 16 && size <= 64 && size != 40 && size != 52 && size != 56;
    if (size != 12 && !os2 && size < 40) {
        error = "unsupported bitmap header size " + std::to_string(size);
        return false;
    }
    // Must precede dib.first(size) below, which requires that many bytes to exist.
    if (size > dib.size()) {
        error = "truncated bitmap header";
        return false;
    }
    if (size == 12) {
        info.coreHeader = true;
        info.width = in.u16();
        info.height = in.u16();
        in.u16();  // planes
        info.bitCount = in.u16();
    } else {
        // OS/2 2.x headers share the Windows layout and may stop after any field.
        ByteReader header(dib.first(size), 4);
        int32_t width = header.i32();
        int32_t height = header.i32();
        header.u16();  // planes
        info.bitCount = header.u16();
        info.compression = header.u32();
        info.imageSize = header.u32();
        info.xPelsPerMeter = header.i32();
        info.yPelsPerMeter = header.i32();
        info.colorsUsed = header.u32();
        if (width <= 0 || height == 0) {
            error = "picture size " + std::to_string(width) + " x " + std::to_string(height) +
                    " is empty";
            return false;
        }
        info.width = uint64_t(width);
        info.topDown = height < 0;
        // Widened before negating, since -2147483648 has no positive counterpart in 32 bits.
        info.height = height < 0 ? uint64_t(-int64_t(height)) : uint64_t(height);
        if (os2 && info.compression > DIB_RLE4) {
            // OS/2 numbers Huffman 1D and RLE24 where Windows has bit fields.
            error = "unsupported OS/2 bitmap compression " + std::to_string(info.compression);
            return false;
        }
    }
    // Matters for the core header, whose 16-bit sizes have not been checked yet.
    if (info.width == 0 || info.height == 0) {
        error = "picture size " + std::to_string(info.width) + " x " +
                std::to_string(info.height) + " is empty";
        return false;
    }
    const uint32_t c = info.compression;
    // A JPEG or PNG file in place of the pixels has a depth of its own.
    if (c == DIB_JPEG || c == DIB_PNG) {
        info.paletteOffset = size;
        return true;
    }
    if (!validDepth(info.bitCount)) {
        error = "unsupported bit depth " + std::to_string(info.bitCount);
        return false;
    }
    const bool depthFits = c == DIB_RGB || (c == DIB_RLE8 && info.bitCount == 8) ||
                           (c == DIB_RLE4 && info.bitCount == 4) ||
                           ((c == DIB_BITFIELDS || c == DIB_ALPHABITFIELDS) &&
                            (info.bitCount == 16 || info.bitCount == 32));
    if (!depthFits) {
        error = c == DIB_RLE8 || c == DIB_RLE4 || c == DIB_BITFIELDS || c == DIB_ALPHABITFIELDS
                    ? "compression " + std::to_string(c) + " does not fit bit depth " +
                          std::to_string(info.bitCount)
                    : "unsupported compression " + std::to_string(c);
        return false;
    }
    info.paletteOffset = size;
    // Default layouts, 5-5-5 for 16 bits and 8-8-8 for 32. The alpha mask stays 0, so the spare
    // bits are ignored unless the file names an alpha mask.
    if (info.bitCount == 16) {
        info.masks[0] = 0x7C00, info.masks[1] = 0x03E0, info.masks[2] = 0x001F;
    } else if (info.bitCount == 32) {
        info.masks[0] = 0xFF0000, info.masks[1] = 0xFF00, info.masks[2] = 0xFF;
    }
    if (c == DIB_BITFIELDS || c == DIB_ALPHABITFIELDS) {
        const size_t maskCount = c == DIB_ALPHABITFIELDS ? 4 : 3;
        // A plain info header is followed by the masks; later headers hold them.
        ByteReader masks(dib, 40);
        // Only size 40 gets here below 52, as OS/2 headers with bit fields were refused above.
        // Three masks then move the palette from 40 to 52.
        if (size < 52) info.paletteOffset = size + 4 * maskCount;
        for (size_t i = 0; i < maskCount; ++i) info.masks[i] = masks.u32();
        // A header this long has its alpha mask at offset 52, and it is used even when the
        // compression names only three masks.
        if (size >= 56) info.masks[3] = ByteReader(dib, 52).u32();
        if (!masks.ok()) {
            error = "truncated bit field masks";
            return false;
        }
    }
    return true;
}

size_t dibPaletteEnd(const DibInfo& info) {
    // Above 8 bits a declared colour table is not counted, so pixels without an explicit offset
    // start right after the header and masks.
    if (info.bitCount > 8) return info.paletteOffset;
    size_t count = size_t(1) << info.bitCount;
    // Zero means a full table. A 4-bit picture declaring 10 colours after a 40-byte header ends
    // its palette at 40 + 10 * 4 = 80.
    if (info.colorsUsed != 0 && info.colorsUsed < count) count = info.colorsUsed;
    return info.paletteOffset + count * (info.coreHeader ? 3 : 4);
}

uint64_t dibRowBytes(uint64_t width, uint64_t rows, uint32_t bits) {
    // Without this, rows - 1 would wrap. For 2 rows of 10 pixels at 24 bits, the first takes 32
    // bytes and the last 30, 62 in all.
    if (rows == 0) return 0;
    const uint64_t rowBits = width * bits;
    return (rowBits + 31) / 32 * 4 * (rows - 1) + (rowBits + 7) / 8;
}

bool decodeDibPixels(const DibInfo& info, std::span<const uint8_t> dib, size_t pixelOffset,
                     RasterImage& out, size_t& pixelEnd, std::string& error) {
    if (info.compression == DIB_JPEG || info.compression == DIB_PNG) {
        error = "unsupported compression " + std::to_string(info.compression);
        return false;
    }
    const uint32_t bits = info.bitCount;
    const uint32_t held = heldDepth(bits);
    const bool withAlpha = bits > 8 && info.masks[3] != 0;
    size_t checkBytes = 0;
    // Only the verdict is used. It has to come before the row arithmetic below, which relies on
    // bounded sizes.
    if (!checkedImageBytes(info.width, info.height, held == 24 ? 3 : 1, checkBytes)) {
        error = "picture size " + std::to_string(info.width) + " x " +
                std::to_string(info.height) + " is over the limit";
        return false;
    }

    // Palette: as many entries as the header says, no more than the depth
    // allows and no more than fit before the pixels.
    const size_t entrySize = info.coreHeader ? 3 : 4;
    size_t paletteCount = (dibPaletteEnd(info) - info.paletteOffset) / entrySize;
    if (pixelOffset != 0) {
        if (pixelOffset < info.paletteOffset) {
            error = "pixel data offset " + std::to_string(pixelOffset) +
                    " lies inside the bitmap header";
            return false;
        }
        // With the palette at 40 and pixels at 60, only 20 / 4 = 5 entries are kept.
        paletteCount = std::min(paletteCount, (pixelOffset - info.paletteOffset) / entrySize);
    } else {
        pixelOffset = info.paletteOffset + paletteCount * entrySize;
    }
    ByteReader paletteIn(dib, info.paletteOffset);
    std::span<const uint8_t> palette = paletteIn.bytes(paletteCount * entrySize);
    if (!paletteIn.ok()) {
        error = "truncated palette";
        return false;
    }

    const uint64_t rowBits = info.width * bits;
    const uint64_t stride = (rowBits + 31) / 32 * 4;
    const bool rle = info.compression == DIB_RLE8 || info.compression == DIB_RLE4;
    if (!rle) {
        // The last row may lack its padding; everything else must be there
        // (the size is held to the picture limit above, so no overflow).
        const uint64_t needed = dibRowBytes(info.width, info.height, bits);
        // Subtracting after the first test avoids the overflow that adding the offset and the size
        // could cause. The row loop below reads without further checks because of this.
        if (pixelOffset > dib.size() || needed > dib.size() - pixelOffset) {
            error = "pixel data is truncated";
            return false;
        }
    }

    if (!allocateRaster(out, info.width, info.height, held, withAlpha, error)) return false;
    for (size_t i = 0; i < paletteCount; ++i) {
        const uint8_t* e = palette.data() + i * entrySize;
        // Stored entries run blue, green, red; a fourth byte, where present, is ignored.
        out.palette[i] = PaletteEntry{e[2], e[1], e[0]};
    }

    if (rle) {
        pixelEnd = dib.size();
        return decodeRle(info, dib, pixelOffset, out, error);
    }

    const ChannelMask red(info.masks[0]), green(info.masks[1]), blue(info.masks[2]),
        alpha(info.masks[3]);
    const uint32_t width = out.width;
    for (uint64_t fileRow = 0; fileRow < info.height; ++fileRow) {
        const uint8_t* src = dib.data() + pixelOffset + fileRow * stride;
        const uint32_t y = uint32_t(imageRow(info, fileRow));
        uint8_t* dst = out.row(y);
        // The alpha plane holds one byte per pixel with no row padding, so its rows are `width`
        // apart.
        uint8_t* dstAlpha = withAlpha ? out.alpha.data() + size_t(y) * width : nullptr;
        switch (bits) {
            case 1:
            case 2:
            case 4:
            case 8: {
                const unsigned perByte = 8 / bits, valueMask = (1u << bits) - 1;
                for (uint32_t x = 0; x < width; ++x) {
                    // The leftmost pixel sits in the highest bits. At 2 bits, x = 5 is the second
                    // pixel of byte 1, and its shift is 8 - 2 * 2 = 4.
                    unsigned shift = 8 - bits * (x % perByte + 1);
                    dst[x] = uint8_t((src[x / perByte] >> shift) & valueMask);
                }
                break;
            }
            case 24:
                for (uint32_t x = 0; x < width; ++x) {
                    dst[3 * x] = src[3 * x + 2];
                    dst[3 * x + 1] = src[3 * x + 1];
                    dst[3 * x + 2] = src[3 * x];
                }
                break;
            default:  // 16 and 32 through the masks
                for (uint32_t x = 0; x < width; ++x) {
                    uint32_t p;
                    if (bits == 16) {
                        // Assembled byte by byte as little-endian, so neither the host's byte
                        // order nor the alignment of `src` matters.
                        p = uint32_t(src[2 * x]) | uint32_t(src[2 * x + 1]) << 8;
                    } else {
                        const uint8_t* s = src + 4 * x;
                        p = uint32_t(s[0]) | uint32_t(s[1]) << 8 | uint32_t(s[2]) << 16 |
                            uint32_t(s[3]) << 24;
                    }
                    dst[3 * x] = red.extract(p);
                    dst[3 * x + 1] = green.extract(p);
                    dst[3 * x + 2] = blue.extract(p);
                    if (dstAlpha) dstAlpha[x] = alpha.extract(p);
                }
                break;
        }
    }
    // Counts the last row's padding as present, so the offset can lie up to 3 bytes past the end
    // of `dib` when that padding is missing.
    pixelEnd = pixelOffset + size_t(stride * info.height);
    return true;
}

}  // namespace picarta
