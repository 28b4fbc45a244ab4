#include "decode_memory.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <vector>

#include "picture_limits.h"

namespace picarta {

namespace {

// Past this many bytes no header is looked for.
constexpr size_t HEAD_LIMIT = 256 * 1024;

// The file's first bytes, read as far as they are asked for. Room for all
// of them is set aside at once, so a pointer at() gave stays good.
class Head {
public:
    Head(const ReadNext& read, uintmax_t length)
        : read_(read), limit_(size_t(std::min<uintmax_t>(length, HEAD_LIMIT))) {
        bytes_.reserve(limit_);
    }

    // The `count` bytes at `offset`, or nullptr where they lie past the end of
    // the file or of the head.
    const uint8_t* at(uint64_t offset, size_t count) {
        if (offset > limit_ || count > limit_ - offset) return nullptr;
        const size_t end = size_t(offset) + count;
        while (bytes_.size() < end && !ended_) {
            const size_t had = bytes_.size();
            const size_t wanted = std::min(limit_ - had, std::max<size_t>(end - had, 4096));
            bytes_.resize(had + wanted);
            const size_t got = read_(std::span(bytes_.data() + had, wanted));
            bytes_.resize(had + got);
            ended_ = got == 0;
        }
        return bytes_.size() >= end ? bytes_.data() + offset : nullptr;
    }

private:
    const ReadNext& read_;
    const size_t limit_;
    std::vector<uint8_t> bytes_;
    bool ended_ = false;
};

uint32_t le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t le32(const uint8_t* p) { return le16(p) | le16(p + 2) << 16; }
uint32_t be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t be32(const uint8_t* p) { return be16(p) << 16 | be16(p + 2); }
uint64_t le64(const uint8_t* p) { return le32(p) | uint64_t(le32(p + 4)) << 32; }
uint64_t be64(const uint8_t* p) { return uint64_t(be32(p)) << 32 | be32(p + 4); }

// What a header declares: the picture and what its decode holds beyond the
// file's bytes, per pixel and in all.
struct Declared {
    FormatCode format = FORMAT_NONE;
    uint64_t width = 0, height = 0;
    uint64_t bytesPerPixel = 0;
    bool streamable = false;
    uint64_t workingBytes = 0;
};

std::optional<Declared> pngAt(Head& head, uint64_t offset, FormatCode format) {
    static constexpr uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const uint8_t* p = head.at(offset, 29);
    if (p == nullptr || std::memcmp(p, signature, 8) != 0 || std::memcmp(p + 12, "IHDR", 4) != 0)
        return std::nullopt;
    const unsigned depth = p[24], colourType = p[25];
    const bool interlaced = p[28] != 0;
    const bool indexed = (colourType == 0 || colourType == 3) && depth <= 8;
    // Indexed: one index and one opacity a pixel; otherwise red, green, blue
    // and opacity, and an interlaced file with alpha keeps its RGBA rows too.
    uint64_t perPixel = indexed ? 2 : 4;
    if (interlaced && (colourType & 4) != 0) perPixel += 4;
    return Declared{format, be32(p + 16), be32(p + 20), perPixel, !interlaced};
}

// The bitmap of a BMP file or an icon entry, at its header.
std::optional<Declared> dibAt(Head& head, uint64_t offset, FormatCode format, bool doubleHeight) {
    const uint8_t* size = head.at(offset, 4);
    if (size == nullptr) return std::nullopt;
    Declared d{format};
    uint32_t bits = 0, compression = 0;
    if (le32(size) == 12) {
        const uint8_t* p = head.at(offset, 12);
        if (p == nullptr) return std::nullopt;
        d.width = le16(p + 4);
        d.height = le16(p + 6);
        bits = le16(p + 10);
    } else {
        const uint8_t* p = head.at(offset, 20);
        if (p == nullptr) return std::nullopt;
        const int32_t width = int32_t(le32(p + 4)), height = int32_t(le32(p + 8));
        d.width = width > 0 ? uint64_t(width) : 0;
        d.height = height < 0 ? uint64_t(-int64_t(height)) : uint64_t(height);
        bits = le16(p + 14);
        compression = le32(p + 16);
    }
    if (doubleHeight) d.height /= 2;
    // Above 8 bits, or with an embedded JPEG or PNG stream: red, green, blue
    // and opacity.
    d.bytesPerPixel = bits > 8 || compression == 4 || compression == 5 ? 4 : 1;
    return d;
}

std::optional<Declared> png(Head& head) { return pngAt(head, 0, FORMAT_PNG); }

std::optional<Declared> bmp(Head& head) {
    const uint8_t* p = head.at(0, 2);
    if (p == nullptr || p[0] != 'B' || p[1] != 'M') return std::nullopt;
    return dibAt(head, 14, FORMAT_BMP, false);
}

std::optional<Declared> jpeg(Head& head) {
    const uint8_t* soi = head.at(0, 2);
    if (soi == nullptr || soi[0] != 0xFF || soi[1] != 0xD8) return std::nullopt;
    uint64_t at = 2;
    while (const uint8_t* marker = head.at(at, 4)) {
        if (marker[0] != 0xFF) return std::nullopt;
        const unsigned code = marker[1];
        const unsigned segment = be16(marker + 2);
        if (segment < 2 || code == 0xD9 || code == 0xDA) return std::nullopt;
        const bool frame =
            code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
        if (!frame) {
            at += 2 + segment;
            continue;
        }
        const uint8_t* f = head.at(at + 4, 6);
        const unsigned components = f != nullptr ? f[5] : 0;
        const uint8_t* sampling = f != nullptr ? head.at(at + 10, 3 * components) : nullptr;
        if (sampling == nullptr || components == 0) return std::nullopt;
        Declared d{FORMAT_JPEG, be16(f + 3), be16(f + 1), components == 1 ? 1u : 3u, true};
        // A progressive picture that libjpeg decodes keeps the coefficients
        // of the whole picture: two bytes a sample.
        if (code == 0xC2 || code == 0xC6 || code == 0xCA || code == 0xCE) {
            unsigned hMax = 1, vMax = 1;
            for (unsigned c = 0; c < components; ++c) {
                hMax = std::max(hMax, unsigned(sampling[3 * c + 1] >> 4));
                vMax = std::max(vMax, unsigned(sampling[3 * c + 1] & 15));
            }
            for (unsigned c = 0; c < components; ++c) {
                const unsigned h = std::max(1u, unsigned(sampling[3 * c + 1] >> 4));
                const unsigned v = std::max(1u, unsigned(sampling[3 * c + 1] & 15));
                d.workingBytes +=
                    2 * ((d.width * h + hMax - 1) / hMax) * ((d.height * v + vMax - 1) / vMax);
            }
        }
        return d;
    }
    return std::nullopt;
}

std::optional<Declared> ico(Head& head) {
    const uint8_t* p = head.at(0, 22);
    if (p == nullptr || le16(p) != 0 || (le16(p + 2) != 1 && le16(p + 2) != 2) || le16(p + 4) == 0)
        return std::nullopt;
    const uint64_t offset = le32(p + 18);
    if (std::optional<Declared> embedded = pngAt(head, offset, FORMAT_ICO)) return embedded;
    std::optional<Declared> dib = dibAt(head, offset, FORMAT_ICO, true);
    // The colour image and its mask.
    if (dib) dib->bytesPerPixel += 1;
    return dib;
}

std::optional<Declared> gif(Head& head) {
    const uint8_t* p = head.at(0, 10);
    if (p == nullptr || (std::memcmp(p, "GIF87a", 6) != 0 && std::memcmp(p, "GIF89a", 6) != 0))
        return std::nullopt;
    return Declared{FORMAT_GIF, le16(p + 6), le16(p + 8), 2};
}

std::optional<Declared> tiff(Head& head) {
    const uint8_t* p = head.at(0, 16);
    if (p == nullptr) return std::nullopt;
    const bool little = p[0] == 'I' && p[1] == 'I';
    if (!little && !(p[0] == 'M' && p[1] == 'M')) return std::nullopt;
    auto u16 = [&](const uint8_t* q) { return little ? le16(q) : be16(q); };
    auto u32 = [&](const uint8_t* q) { return little ? le32(q) : be32(q); };
    auto u64 = [&](const uint8_t* q) { return little ? le64(q) : be64(q); };
    const unsigned version = u16(p + 2);
    if (version != 42 && version != 43) return std::nullopt;
    const bool big = version == 43;
    const uint64_t directory = big ? u64(p + 8) : u32(p + 4);
    const size_t countBytes = big ? 8 : 2, entryBytes = big ? 20 : 12;
    const uint8_t* count = head.at(directory, countBytes);
    if (count == nullptr) return std::nullopt;
    const uint64_t entries = std::min<uint64_t>(big ? u64(count) : u16(count), 1000);
    Declared d{FORMAT_TIFF};
    uint32_t bits = 1, samples = 1, photometric = 1, orientation = 1;
    for (uint64_t i = 0; i < entries; ++i) {
        const uint8_t* e = head.at(directory + countBytes + i * entryBytes, entryBytes);
        if (e == nullptr) return std::nullopt;
        const unsigned tag = u16(e), type = u16(e + 2);
        // A single SHORT or LONG value, stored in the entry itself.
        const uint8_t* value = e + (big ? 12 : 8);
        const uint64_t v = type == 3 ? u16(value) : type == 4 ? u32(value) : 0;
        switch (tag) {
            case 256: d.width = v; break;
            case 257: d.height = v; break;
            case 258:
                bits = type == 3 && (big ? u64(e + 4) : u32(e + 4)) == 1 ? uint32_t(v) : 8;
                break;
            case 262: photometric = uint32_t(v); break;
            case 274: orientation = uint32_t(v); break;
            case 277: samples = uint32_t(v); break;
            default: break;
        }
    }
    // Grey and palette pictures of up to 8 bits are read as they are stored,
    // and copied once more when stored on their side; anything else goes
    // through a raster of 32 bits a pixel before it becomes red, green, blue
    // and opacity.
    const bool indexed = samples == 1 && bits <= 8 && photometric <= 3 && photometric != 2;
    d.bytesPerPixel = indexed ? (orientation >= 5 ? 2 : 1) : 8;
    return d;
}

// TGA has no signature: the kind and its depth must agree, as the decoder
// asks.
std::optional<Declared> tga(Head& head) {
    const uint8_t* p = head.at(0, 18);
    if (p == nullptr || p[1] > 1 || (p[17] & 0xC0) != 0) return std::nullopt;
    const unsigned kind = p[2] & ~8u, bits = p[16];
    const bool fits = kind == 1   ? p[1] == 1 && bits == 8
                      : kind == 2 ? bits == 15 || bits == 16 || bits == 24 || bits == 32
                      : kind == 3 ? p[1] == 0 && (bits == 8 || bits == 16)
                                  : false;
    if (!fits) return std::nullopt;
    return Declared{FORMAT_TGA, le16(p + 12), le16(p + 14), uint64_t(kind == 2 ? 4 : 2)};
}

std::optional<Declared> pcx(Head& head) {
    const uint8_t* p = head.at(0, 128);
    if (p == nullptr || p[0] != 0x0A || p[1] > 5 || p[2] > 1) return std::nullopt;
    const uint32_t left = le16(p + 4), top = le16(p + 6), right = le16(p + 8),
                   bottom = le16(p + 10);
    if (right < left || bottom < top) return std::nullopt;
    const unsigned bitsPerPixel = unsigned(p[3]) * p[65];
    return Declared{FORMAT_PCX, right - left + 1, bottom - top + 1,
                    uint64_t(bitsPerPixel > 8 ? 3 : 1)};
}

// Only a file that ends exactly where its rows do (as the decoder asks).
std::optional<Declared> wbmp(Head& head, uintmax_t length) {
    const uint8_t* p = head.at(0, 2);
    if (p == nullptr || p[0] != 0 || p[1] != 0) return std::nullopt;
    uint64_t at = 2, sides[2] = {0, 0};
    for (uint64_t& side : sides) {
        for (int i = 0;; ++i) {
            const uint8_t* b = head.at(at++, 1);
            if (b == nullptr || i == 4) return std::nullopt;
            side = side << 7 | (*b & 0x7Fu);
            if ((*b & 0x80) == 0) break;
        }
    }
    if (length < at || (sides[0] + 7) / 8 * sides[1] != length - at) return std::nullopt;
    return Declared{FORMAT_WBMP, sides[0], sides[1], 1};
}

std::optional<Declared> wmf(Head& head) {
    const uint8_t* p = head.at(0, 4);
    if (p == nullptr) return std::nullopt;
    const bool placeable = le32(p) == 0x9AC6CDD7;
    const bool plain = (le16(p) == 1 || le16(p) == 2) && le16(p + 2) == 9;
    if (!placeable && !plain) return std::nullopt;
    return Declared{FORMAT_WMF, 1024, 1024, 3};
}

// The picture `format`'s header declares, if the file has that header.
std::optional<Declared> declaredBy(FormatCode format, Head& head, uintmax_t length) {
    switch (format) {
        case FORMAT_BMP: return bmp(head);
        case FORMAT_JPEG: return jpeg(head);
        case FORMAT_ICO: return ico(head);
        case FORMAT_GIF: return gif(head);
        case FORMAT_PNG: return png(head);
        case FORMAT_TIFF: return tiff(head);
        case FORMAT_TGA: return tga(head);
        case FORMAT_PCX: return pcx(head);
        case FORMAT_WBMP: return wbmp(head, length);
        case FORMAT_WMF: return wmf(head);
        case FORMAT_NONE: break;
    }
    return std::nullopt;
}

}  // namespace

DecodeMemory estimatedDecodeMemory(const ReadNext& read, uintmax_t length) {
    Head head(read, length);
    DecodeMemory memory;
    memory.fileBytes = length;
    memory.bytes = 2 * length;
    std::optional<Declared> declared;
    for (FormatCode format : DETECTION_ORDER) {
        declared = declaredBy(format, head, length);
        if (declared) break;
    }
    if (!declared) return memory;
    memory.format = declared->format;
    memory.streamable = declared->streamable;
    size_t ignored = 0;
    if (!checkedImageBytes(declared->width, declared->height, 1, ignored)) {
        memory.bytes = length;
        return memory;
    }
    memory.width = uint32_t(declared->width);
    memory.height = uint32_t(declared->height);
    memory.bytes = length + declared->width * declared->height * declared->bytesPerPixel +
                   declared->workingBytes;
    return memory;
}

}  // namespace picarta
