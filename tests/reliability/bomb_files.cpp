#include "bomb_files.h"

#include <jpeglib.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace picarta::test {

namespace {

// 50000 is 0xC350, which still fits the 16-bit size fields of GIF, TGA, PCX and JPEG. A side above
// 65535 would lose its high bits in put16le.
constexpr uint32_t SIDE = 50000;

void put16le(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void put32le(std::vector<uint8_t>& out, uint32_t v) {
    put16le(out, v & 0xFFFF);
    put16le(out, v >> 16);
}
void put32be(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}
void append(std::vector<uint8_t>& out, const std::vector<uint8_t>& more) {
    out.insert(out.end(), more.begin(), more.end());
}

// The length counts the data alone, while the CRC covers type and data, hence the joined body.
// type must have at least four characters.
void pngChunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data) {
    put32be(png, uint32_t(data.size()));
    std::vector<uint8_t> body(type, type + 4);
    append(body, data);
    append(png, body);
    put32be(png, uint32_t(crc32(0, body.data(), uInt(body.size()))));
}

std::vector<uint8_t> png(uint32_t width, uint32_t height, const std::vector<uint8_t>& zdata,
                         uint8_t interlace = 0) {
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    put32be(ihdr, width);
    put32be(ihdr, height);
    // The last byte selects the interlace method: 0 for none, 1 for Adam7.
    append(ihdr, {8, 2, 0, 0, interlace});  // 8-bit RGB
    pngChunk(out, "IHDR", ihdr);
    // IDAT chunks of at most 1 MiB, as encoders write them.
    for (size_t at = 0; at < zdata.size(); at += size_t(1) << 20) {
        size_t n = std::min(zdata.size() - at, size_t(1) << 20);
        pngChunk(out, "IDAT", std::vector<uint8_t>(zdata.begin() + long(at),
                                                   zdata.begin() + long(at + n)));
    }
    pngChunk(out, "IEND", {});
    return out;
}

// A 1 x 1 grey PNG cut right after a chunk header that declares 1 GiB of
// `type` data: 57 bytes.
std::vector<uint8_t> pngWithHugeChunk(const char* type) {
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    put32be(ihdr, 1);
    put32be(ihdr, 1);
    append(ihdr, {8, 0, 0, 0, 0});
    pngChunk(out, "IHDR", ihdr);
    put32be(out, uint32_t(1) << 30);
    append(out, std::vector<uint8_t>(type, type + 4));
    append(out, std::vector<uint8_t>(16, 'x'));
    return out;
}

std::vector<uint8_t> zlibOf(const std::vector<uint8_t>& raw) {
    // compress2 reads size as the buffer's capacity and overwrites it with the length used, so the
    // worst-case buffer is trimmed afterwards.
    uLongf size = compressBound(uLong(raw.size()));
    std::vector<uint8_t> out(size);
    if (compress2(out.data(), &size, raw.data(), uLong(raw.size()), 9) != Z_OK)
        throw std::runtime_error("compress2 failed");
    out.resize(size);
    return out;
}

// A zlib stream of `mebibytes` MiB of zeros in about a thousandth of that:
// one compressed MiB, ended on a byte boundary, repeated. Each copy only
// refers back to zeros, so the repeats are a valid stream.
std::vector<uint8_t> zlibZeros(uint32_t mebibytes) {
    const std::vector<uint8_t> zeros(size_t(1) << 20, 0);
    z_stream z{};
    // Negative window bits give raw deflate with no header or checksum; both are added by hand
    // around the repeated blocks.
    if (deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    std::vector<uint8_t> block(deflateBound(&z, uLong(zeros.size())) + 64);
    z.next_in = const_cast<Bytef*>(zeros.data());
    z.avail_in = uInt(zeros.size());
    z.next_out = block.data();
    z.avail_out = uInt(block.size());
    // Z_FINISH would mark the block as final, and a decoder would stop after the first MiB. A full
    // flush leaves the stream open for more blocks.
    if (deflate(&z, Z_FULL_FLUSH) != Z_OK) throw std::runtime_error("deflate failed");
    block.resize(block.size() - z.avail_out);
    deflateEnd(&z);

    std::vector<uint8_t> out = {0x78, 0xDA};
    uLong adler = adler32(0, nullptr, 0);
    // For one MiB of zeros this is 0x00F00001: the low half stays 1 and the high half is 1048576
    // mod 65521 = 240. Combining it once per copy gives the checksum of the whole output without
    // producing that output; two copies give 0x01E00001.
    const uLong blockAdler = adler32(adler, zeros.data(), uInt(zeros.size()));
    for (uint32_t i = 0; i < mebibytes; ++i) {
        append(out, block);
        adler = adler32_combine(adler, blockAdler, z_off_t(zeros.size()));
    }
    append(out, {0x03, 0x00});  // final, empty fixed-Huffman block
    put32be(out, uint32_t(adler));
    return out;
}

// The LZW codes are 3 bits wide and packed from the lowest bit: 4 (clear), 0 (the pixel) and 5
// (end) become 0x44 0x01.
std::vector<uint8_t> gif() {
    std::vector<uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
    put16le(out, SIDE);
    put16le(out, SIDE);
    append(out, {0x80, 0, 0});  // global table of 2 colours
    append(out, {0, 0, 0, 255, 255, 255});
    out.push_back(',');
    put16le(out, 0);
    put16le(out, 0);
    put16le(out, SIDE);
    put16le(out, SIDE);
    out.push_back(0);
    // Minimum code size 2: clear, one pixel, end of information.
    append(out, {2, 2, 0x44, 0x01, 0, ';'});
    return out;
}

std::vector<uint8_t> tiff() {
    // Little-endian, one IFD of 8-bit grey stored as one PackBits strip.
    std::vector<uint8_t> strip = {0x81, 0x00};  // 128 zeros, then the data ends
    struct Entry {
        uint16_t tag, type;
        uint32_t count, value;
    };
    const uint32_t entries = 9;
    const uint32_t ifd = 8;
    // The strip follows the directory directly: 8 + 2 + 12 * 9 + 4 = 122. The final 4 is the
    // next-directory offset, written as zero after the entries.
    const uint32_t stripAt = ifd + 2 + 12 * entries + 4;
    // TIFF wants the entries in ascending tag order, so a new tag goes in its place and entries
    // grows with it.
    const Entry table[entries] = {
        {256, 4, 1, SIDE},      // ImageWidth
        {257, 4, 1, SIDE},      // ImageLength
        {258, 3, 1, 8},         // BitsPerSample
        {259, 3, 1, 32773},     // Compression: PackBits
        {262, 3, 1, 1},         // Photometric: black is zero
        {273, 4, 1, stripAt},   // StripOffsets
        {277, 3, 1, 1},         // SamplesPerPixel
        {278, 4, 1, SIDE},      // RowsPerStrip
        {279, 4, 1, uint32_t(strip.size())},  // StripByteCounts
    };
    std::vector<uint8_t> out = {'I', 'I', 42, 0};
    put32le(out, ifd);
    put16le(out, entries);
    for (const Entry& e : table) {
        put16le(out, e.tag);
        put16le(out, e.type);
        put32le(out, e.count);
        // Type 3 is a 16-bit value held in the first half of the four-byte field: 32773 is written
        // as 05 80 00 00.
        if (e.type == 3) {
            put16le(out, e.value);
            put16le(out, 0);
        } else {
            put32le(out, e.value);
        }
    }
    put32le(out, 0);
    append(out, strip);
    return out;
}

std::vector<uint8_t> bmp() {
    // 8 bits per pixel, RLE8: a few runs and the end-of-bitmap code.
    std::vector<uint8_t> pixels = {0xFF, 1, 0xFF, 2, 0, 0, 0, 1};
    // File header, info header and palette make 14 + 40 + 1024 = 1078 bytes before the pixels.
    const uint32_t offset = 14 + 40 + 256 * 4;
    std::vector<uint8_t> out = {'B', 'M'};
    put32le(out, offset + uint32_t(pixels.size()));
    put32le(out, 0);
    put32le(out, offset);
    put32le(out, 40);
    put32le(out, SIDE);
    put32le(out, SIDE);
    put16le(out, 1);
    put16le(out, 8);
    put32le(out, 1);  // BI_RLE8
    put32le(out, uint32_t(pixels.size()));
    put32le(out, 2835);
    put32le(out, 2835);
    put32le(out, 256);
    put32le(out, 0);
    for (int i = 0; i < 256; ++i) append(out, {uint8_t(i), uint8_t(i), uint8_t(i), 0});
    append(out, pixels);
    return out;
}

// 0xFF starts a run of 128 pixels, so the 16 runs cover 2048 pixels of the first row.
std::vector<uint8_t> tga() {
    // Type 10, run-length true colour, 24 bits, a handful of runs.
    std::vector<uint8_t> out = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    put16le(out, SIDE);
    put16le(out, SIDE);
    append(out, {24, 0x20});
    for (int i = 0; i < 16; ++i) append(out, {0xFF, 10, 20, 30});
    return out;
}

std::vector<uint8_t> pcx() {
    // Version 5, run-length, 8 bits in one plane, 256-colour palette at the end.
    std::vector<uint8_t> out = {0x0A, 5, 1, 8};
    put16le(out, 0);
    put16le(out, 0);
    // The PCX window holds inclusive corners, so 0 to 49999 means 50000 pixels.
    put16le(out, SIDE - 1);
    put16le(out, SIDE - 1);
    put16le(out, 72);
    put16le(out, 72);
    out.resize(out.size() + 48, 0);
    out.push_back(0);
    out.push_back(1);       // planes
    put16le(out, SIDE);     // bytes per line
    put16le(out, 1);
    // The header is always 128 bytes and 70 are written so far; the run data must start right
    // after it.
    out.resize(128, 0);
    // The top two bits mark a run and the low six give its length, so each pair is 63 pixels of
    // value 7.
    for (int i = 0; i < 64; ++i) append(out, {0xFF, 7});
    // Readers look for this marker 769 bytes before the end of the file, so nothing may follow the
    // 768 palette bytes.
    out.push_back(0x0C);
    for (int i = 0; i < 256; ++i) append(out, {uint8_t(i), uint8_t(i), uint8_t(i)});
    return out;
}

// A small baseline JPEG from libjpeg with its frame header's size rewritten.
std::vector<uint8_t> jpeg() {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = 16;
    c.image_height = 16;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so it has to be set first.
    jpeg_set_defaults(&c);
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> row(16 * 3, 128);
    while (c.next_scanline < c.image_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    // Finishing flushes the last output and settles buffer and size, so the copy must come later.
    // Destroying the compressor does not free the buffer.
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::vector<uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    // Starts after the two-byte SOI and steps over whole segments. A length includes its own two
    // bytes but not the marker, so an APP0 of length 16 moves pos from 2 to 20.
    for (size_t pos = 2; pos + 9 < out.size();) {
        if (out[pos] == 0xFF && out[pos + 1] == 0xC0) {
            // Height comes before width, both big-endian, after the length and the precision byte.
            out[pos + 5] = SIDE >> 8, out[pos + 6] = SIDE & 0xFF;
            out[pos + 7] = SIDE >> 8, out[pos + 8] = SIDE & 0xFF;
            return out;
        }
        pos += 2 + (size_t(out[pos + 2]) << 8 | out[pos + 3]);
    }
    throw std::runtime_error("libjpeg wrote no baseline frame header");
}

}  // namespace

std::vector<BombFile> bombFiles() {
    return {
        {"declared-50000.png", "png", "PNG, 50000 x 50000 RGB, 1 KiB of image data",
         png(SIDE, SIDE, zlibOf(std::vector<uint8_t>(4096, 0)))},
        {"inflates-1gib.png", "png",
         "PNG, 64 x 64 RGB, image data inflating to 1 GiB of zeros (about 1 MiB of file)",
         png(64, 64, zlibZeros(1024))},
        {"inflates-1gib-interlaced.png", "png",
         "PNG, 64 x 64 RGB interlaced, image data inflating to 1 GiB of zeros",
         png(64, 64, zlibZeros(1024), 1)},
        {"declared-50000.gif", "gif", "GIF, 50000 x 50000 screen and frame, one LZW code",
         gif()},
        {"declared-50000.tif", "tiff", "TIFF, 50000 x 50000 grey, one short PackBits strip",
         tiff()},
        {"declared-50000.bmp", "bmp", "BMP, 50000 x 50000 RLE8, end of bitmap after 2 runs",
         bmp()},
        {"declared-50000.tga", "tga", "TGA, 50000 x 50000 run-length 24-bit, 16 runs", tga()},
        {"declared-50000.pcx", "pcx", "PCX, 50000 x 50000 8-bit, 64 runs and a palette",
         pcx()},
        {"declared-50000.jpg", "jpeg", "JPEG, baseline frame of 50000 x 50000", jpeg()},
        {"chunk-pcal-1gib.png", "png", "PNG of 57 bytes whose pCAL chunk declares 1 GiB",
         pngWithHugeChunk("pCAL")},
        {"chunk-scal-1gib.png", "png", "PNG of 57 bytes whose sCAL chunk declares 1 GiB",
         pngWithHugeChunk("sCAL")},
        {"chunk-itxt-1gib.png", "png", "PNG of 57 bytes whose iTXt chunk declares 1 GiB",
         pngWithHugeChunk("iTXt")},
        {"chunk-private-1gib.png", "png", "PNG of 57 bytes whose private chunk declares 1 GiB",
         pngWithHugeChunk("prVt")},
    };
}

std::vector<uint8_t> largeBlackPng() {
    // A row is a filter byte and 3 x 5461 = 16383 samples: 64 rows a MiB.
    constexpr uint32_t width = 5461, mebibytes = 286;
    return png(width, 64 * mebibytes, zlibZeros(mebibytes));
}

// Each of the 64 rows is a filter byte of 0 and 192 colour bytes, 12352 bytes in all, which
// decodes to black.
std::vector<uint8_t> smallValidPng() {
    return png(64, 64, zlibOf(std::vector<uint8_t>(64 * (1 + 64 * 3), 0)));
}

}  // namespace picarta::test
