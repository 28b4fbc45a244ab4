#pragma once
// Fixture writers and cross-check helpers for the BMP, ICO, TGA, PCX and WBMP
// decoder tests: files are written byte by byte so each test shows the bytes
// that matter, and ImageMagick's convert serves as the independent decoder.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "image_fixtures.h"
#include "raster.h"
#include "test_support.h"

namespace picarta::test {

// A little-endian byte writer.
struct Bytes {
    std::vector<uint8_t> data;

    Bytes& u8(unsigned v) {
        data.push_back(uint8_t(v));
        return *this;
    }
    Bytes& u16(unsigned v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }
    Bytes& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    Bytes& i32(int32_t v) { return u32(uint32_t(v)); }
    Bytes& bytes(std::initializer_list<unsigned> values) {
        for (unsigned v : values) u8(v);
        return *this;
    }
    Bytes& append(const std::vector<uint8_t>& more) {
        data.insert(data.end(), more.begin(), more.end());
        return *this;
    }
    Bytes& fill(size_t count, unsigned v) {
        data.insert(data.end(), count, uint8_t(v));
        return *this;
    }
    Bytes& text(const std::string& s) {
        data.insert(data.end(), s.begin(), s.end());
        return *this;
    }
    size_t size() const { return data.size(); }
    void put32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) data[at + i] = uint8_t(v >> (8 * i));
    }
};

// Packs one value per pixel into bitmap rows of `bits` bits padded to 4
// bytes; the rows are given in stored order. 24-bit values are 0xRRGGBB.
std::vector<uint8_t> packBmpRows(const std::vector<std::vector<uint32_t>>& rows, unsigned bits);

// Every pixel as R, G, B bytes, top row first, an indexed picture through
// its palette.
std::vector<uint8_t> rgbOf(const RasterImage& image);

// ImageMagick's convert, run without a shell prompt's noise. convertToRgb
// gives the first image of `path` as raw R, G, B bytes ("rgb:-"),
// convertToAlpha its opacity as one byte per pixel. Both apply the file's
// orientation: ImageMagick 6 keeps a TGA's rows in stored order and only
// records where its origin is.
bool haveConvert();
bool runConvert(const std::string& arguments);
std::vector<uint8_t> convertToRgb(const std::string& path);
std::vector<uint8_t> convertToAlpha(const std::string& path);

// One file for convert to write from a source picture: the options placed
// between source and output, the output's name (a prefix such as "BMP3:"
// picks ImageMagick's encoder and is not part of the file's name) and the
// depth the loaded picture must hold.
struct ConvertCase {
    const char* options;
    const char* name;
    uint32_t bpp;
    // ImageMagick 6 widens a 4-bit channel by shifting alone (15 gives 240);
    // the decoders repeat the bits so that 15 gives 255.
    bool fourBitChannels = false;
};
// Whose opacity is compared with ImageMagick's.
enum class AlphaCheck { None, WhenHeld, Always };

// Has convert write each case's file from `source` into `dir`, loads it with
// detection and expects format `type`, width x height, the case's depth and
// every pixel's colour (and opacity, as `alpha` says) as ImageMagick reads
// that file. Wrap the call in ASSERT_NO_FATAL_FAILURE.
void expectLoadsAsImageMagickReads(const ScratchDir& dir, const std::string& source,
                                   std::initializer_list<ConvertCase> cases, int type,
                                   uint32_t width, uint32_t height, AlphaCheck alpha);

// Small files of other formats, for the acceptance tests of the formats that
// have no signature: JPEG, PNG and GIF from libjpeg/libpng/ImageMagick-free
// byte layouts, TIFF and WMF headers, text.
struct NamedBytes {
    std::string name;
    std::vector<uint8_t> data;
};
std::vector<NamedBytes> otherFormatSamples();

// Files ImageMagick writes in every format it knows of those Picarta reads
// (several sizes and variants each), made in `folder`; empty without convert.
std::vector<NamedBytes> imageMagickSamples(const std::string& folder);

// A tiny valid PNG (3 x 2, RGBA) written with libpng.
std::vector<uint8_t> tinyPng();

}  // namespace picarta::test
