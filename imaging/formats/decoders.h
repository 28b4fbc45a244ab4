#pragma once
// The picture decoders, and format detection, which tries them in
// DETECTION_ORDER (format_codes.h).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "format_codes.h"
#include "jpeg_decoder.h"  // decodeJpeg, the one decoder that lives with libjpeg
#include "raster.h"

namespace picarta {

// A decoder looks at the whole file from its first byte. It returns true and
// fills `out` when it accepts and decodes the file; otherwise it returns false
// and leaves `out` unspecified. `error` stays empty when the data is not of its
// format at all, and says what was wrong when it is of its format but broken
// or unsupported ("unsupported bit depth 3"). A decoder never prints, never
// reads outside `data`, and sizes its picture through allocateRaster.
// `threads` is how many threads the decode may use, the calling one
// included; only a JPEG stream (alone or inside a BMP) is decoded on more
// than one, and the picture is the same for any number.
using DecodeFunction = bool (*)(std::span<const uint8_t> data, RasterImage& out,
                                std::string& error, unsigned threads);

struct DecoderEntry {
    FormatCode code;
    const char* name;
    DecodeFunction decode;  // nullptr while a format has no decoder yet
};

// The decoder for one code, or nullptr.
const DecoderEntry* findDecoder(FormatCode code);

// Decodes with the given format, or with 0 tries every decoder in
// DETECTION_ORDER until one accepts. Returns the code of the decoder that
// accepted the data, or FORMAT_NONE with `error` set to the most telling
// reason.
FormatCode decodePicture(std::span<const uint8_t> data, FormatCode requested, RasterImage& out,
                         std::string& error, unsigned threads = 1);

bool decodeBmp(std::span<const uint8_t> data, RasterImage& out, std::string& error,
               unsigned threads = 1);
bool decodeIco(std::span<const uint8_t> data, RasterImage& out, std::string& error,
               unsigned threads = 1);
bool decodeGif(std::span<const uint8_t> data, RasterImage& out, std::string& error,
               unsigned threads = 1);
bool decodePng(std::span<const uint8_t> data, RasterImage& out, std::string& error,
               unsigned threads = 1);
bool decodeTiff(std::span<const uint8_t> data, RasterImage& out, std::string& error,
                unsigned threads = 1);
bool decodeTga(std::span<const uint8_t> data, RasterImage& out, std::string& error,
               unsigned threads = 1);
bool decodePcx(std::span<const uint8_t> data, RasterImage& out, std::string& error,
               unsigned threads = 1);
bool decodeWbmp(std::span<const uint8_t> data, RasterImage& out, std::string& error,
                unsigned threads = 1);
bool decodeWmf(std::span<const uint8_t> data, RasterImage& out, std::string& error,
               unsigned threads = 1);

}  // namespace picarta
