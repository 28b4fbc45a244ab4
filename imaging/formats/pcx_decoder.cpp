// ZSoft PCX files, versions 0 to 5: a 128-byte header, run-length (or plain)
// scan lines of one or more colour planes, and for 256-colour files a
// palette at the end.
//
// Palettes: a 16-colour file takes the header palette, except versions 0 and
// 3, which had none and show the standard EGA colours. A 256-colour file takes
// the palette after the 0x0C marker 769 bytes before the end, or a grey ramp
// when there is none. A monochrome file is black and white unless its header
// gives two different colours. The CGA palette code of 2-bit files is not
// interpreted: their first four header colours are used.
#include <algorithm>
#include <vector>

#include "byte_reader.h"
#include "decoders.h"
#include "picture_limits.h"

namespace picarta {

namespace {

constexpr uint8_t EGA_PALETTE[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};
constexpr size_t HEADER_BYTES = 128;
constexpr size_t VGA_PALETTE_BYTES = 769;  // marker 0x0C and 256 RGB entries

// Hands out decoded bytes of the run-length (or plain) stream; runs may cross
// plane and line boundaries.
class PcxStream {
public:
    PcxStream(std::span<const uint8_t> data, bool compressed)
        : in_(data), compressed_(compressed) {}
    bool read(uint8_t* dst, size_t count) {
        while (count > 0) {
            if (runLeft_ > 0) {
                size_t n = std::min<size_t>(runLeft_, count);
                std::fill(dst, dst + n, runValue_);
                dst += n, count -= n, runLeft_ -= unsigned(n);
                continue;
            }
            uint8_t b = in_.u8();
            if (!in_.ok()) return false;
            if (compressed_ && (b & 0xC0) == 0xC0) {
                runLeft_ = b & 0x3Fu;
                runValue_ = in_.u8();
                if (!in_.ok()) return false;
            } else {
                *dst++ = b;
                --count;
            }
        }
        return true;
    }

private:
    ByteReader in_;
    bool compressed_;
    unsigned runLeft_ = 0;
    uint8_t runValue_ = 0;
};

}  // namespace

bool decodePcx(std::span<const uint8_t> data, RasterImage& out, std::string& error, unsigned) {
    error.clear();
    if (data.size() < 3 || data[0] != 0x0A || data[1] > 5 || data[2] > 1) return false;
    if (data.size() < HEADER_BYTES) {
        error = "truncated header";
        return false;
    }
    ByteReader in(data, 1);
    const uint8_t version = in.u8();
    const bool compressed = in.u8() == 1;
    const unsigned bits = in.u8();
    const int xMin = in.u16(), yMin = in.u16(), xMax = in.u16(), yMax = in.u16();
    const unsigned hDpi = in.u16(), vDpi = in.u16();
    std::span<const uint8_t> headerPalette = in.bytes(48);
    in.skip(1);
    const unsigned planes = in.u8();
    const size_t bytesPerLine = in.u16();

    const bool planar1 = bits == 1 && planes >= 1 && planes <= 4;
    const bool packed = (bits == 2 || bits == 4 || bits == 8) && planes == 1;
    const bool rgb = bits == 8 && (planes == 3 || planes == 4);
    if (!planar1 && !packed && !rgb) {
        error = "unsupported " + std::to_string(bits) + " bits per pixel in " +
                std::to_string(planes) + " planes";
        return false;
    }
    if (xMax < xMin || yMax < yMin) {
        error = "picture size is empty";
        return false;
    }
    const uint64_t width = uint64_t(xMax - xMin) + 1, height = uint64_t(yMax - yMin) + 1;
    if (bytesPerLine == 0 || uint64_t(bytesPerLine) * 8 < width * bits) {
        error = "bytes per line " + std::to_string(bytesPerLine) + " too small for width " +
                std::to_string(width);
        return false;
    }
    const uint32_t fileDepth = packed ? bits : planar1 ? planes : 24;
    const uint32_t held = heldDepth(fileDepth);
    size_t limitBytes = 0;
    if (!checkedImageBytes(width, height, held == 24 ? 3 : 1, limitBytes)) {
        error = "picture size " + std::to_string(width) + " x " + std::to_string(height) +
                " is over the limit";
        return false;
    }

    std::span<const uint8_t> body = data.subspan(HEADER_BYTES);
    std::span<const uint8_t> vgaPalette;
    if (packed && bits == 8 && body.size() >= VGA_PALETTE_BYTES &&
        body[body.size() - VGA_PALETTE_BYTES] == 0x0C) {
        vgaPalette = body.last(VGA_PALETTE_BYTES - 1);
        body = body.first(body.size() - VGA_PALETTE_BYTES);
    }
    // A run packs at most 63 bytes into 2, so a short body is refused before
    // anything is allocated.
    const size_t lineBytes = bytesPerLine * planes;
    const uint64_t streamBytes = uint64_t(lineBytes) * height;
    if (streamBytes > uint64_t(body.size()) * (compressed ? 32 : 1)) {
        error = "pixel data is truncated";
        return false;
    }

    RasterImage image;
    if (!allocateRaster(image, width, height, held, planes == 4 && rgb, error)) return false;
    if (hDpi != 0) image.xDpi = hDpi;
    if (vDpi != 0) image.yDpi = vDpi;
    if (bits == 8 && packed) {
        for (unsigned i = 0; i < 256; ++i) {
            image.palette[i] = vgaPalette.empty()
                                   ? PaletteEntry{uint8_t(i), uint8_t(i), uint8_t(i)}
                                   : PaletteEntry{vgaPalette[3 * i], vgaPalette[3 * i + 1],
                                                  vgaPalette[3 * i + 2]};
        }
    } else if (!rgb) {
        const bool egaDefault = version == 0 || version == 3;
        const size_t colours = std::min<size_t>(image.palette.size(), 16);
        for (size_t i = 0; i < colours; ++i) {
            const uint8_t* e = egaDefault ? EGA_PALETTE[i] : headerPalette.data() + 3 * i;
            image.palette[i] = PaletteEntry{e[0], e[1], e[2]};
        }
        if (fileDepth == 1 && (egaDefault || image.palette[0] == image.palette[1])) {
            image.palette[0] = PaletteEntry{0, 0, 0};
            image.palette[1] = PaletteEntry{255, 255, 255};
        }
    }

    std::vector<uint8_t> line;
    try {
        line.resize(lineBytes);
    } catch (const std::bad_alloc&) {
        error = "out of memory for a scan line";
        return false;
    }
    PcxStream stream(body, compressed);
    const uint32_t w = image.width;
    for (uint32_t y = 0; y < image.height; ++y) {
        if (!stream.read(line.data(), lineBytes)) {
            error = "pixel data is truncated";
            return false;
        }
        uint8_t* dst = image.row(y);
        if (rgb) {
            for (uint32_t x = 0; x < w; ++x) {
                dst[3 * x] = line[x];
                dst[3 * x + 1] = line[bytesPerLine + x];
                dst[3 * x + 2] = line[2 * bytesPerLine + x];
            }
            if (planes == 4)
                std::copy_n(line.begin() + 3 * bytesPerLine, w, image.alpha.begin() + size_t(y) * w);
        } else if (planar1) {
            for (uint32_t x = 0; x < w; ++x) {
                uint8_t index = 0;
                for (unsigned p = 0; p < planes; ++p)
                    index |= uint8_t(((line[p * bytesPerLine + x / 8] >> (7 - x % 8)) & 1) << p);
                dst[x] = index;
            }
        } else {
            const unsigned perByte = 8 / bits, mask = (1u << bits) - 1;
            for (uint32_t x = 0; x < w; ++x)
                dst[x] = uint8_t((line[x / perByte] >> (8 - bits * (x % perByte + 1))) & mask);
        }
    }
    out = std::move(image);
    return true;
}

}  // namespace picarta
