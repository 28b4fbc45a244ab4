#pragma once
// JPEG decoding through libjpeg, from memory: into a picture, or row by row
// into a sink. Where it pays, and the build has it, the decode is handed to
// our own decoder on several threads (jpeg_threaded_decode.h in
// jpeg_parallel/); the pixels are libjpeg's either way.

#include <cstdint>
#include <span>
#include <string>

#include "jpeg_rows.h"
#include "raster.h"

namespace picarta {

// Decodes the JPEG stream in `data` into `sink`, top row first, on up to
// `threads` threads (the calling one included, which alone calls the sink).
// False with `error` set when the stream is broken or unsupported, or with
// `error` empty when `data` is not a JPEG stream at all or the sink declined.
bool decodeJpegRows(std::span<const uint8_t> data, JpegRowSink& sink, std::string& error,
                    unsigned threads = 1);

// The JPEG decoder of format detection (decoders.h has the contract).
bool decodeJpeg(std::span<const uint8_t> data, RasterImage& out, std::string& error,
                unsigned threads = 1);

}  // namespace picarta
