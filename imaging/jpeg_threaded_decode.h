#pragma once
// A progressive JPEG decoded on several threads. Its scans are decoded into
// coefficient blocks by our own entropy decoder (jpeg_progressive_scans.h):
// scans that share no coefficient at once, and each refinement row by row
// behind the scan it refines. The blocks are then written, band by band, as
// sequential JPEGs (a lossless step), and libjpeg decoders turn the bands
// into rows. libjpeg makes every pixel, with the defaults decodeJpegRows
// uses, so the rows are the same as its.
//
// Only streams where that holds are taken: one progressive Huffman frame of
// 8-bit samples, every coefficient of every component brought to full
// precision (else libjpeg would smooth the blocks of the whole decode), no
// table of quantizers redefined after the first scan, and an end marker
// after the last scan. Anything else is declined before the sink sees a row.

#include <cstdint>
#include <span>
#include <string>

#include <jpeglib.h>

#include "jpeg_rows.h"

namespace picarta {

enum class ThreadedDecode {
    declined,  // not such a stream, or a step failed before any row: decode it the usual way
    decoded,   // every row went to the sink
    failed,    // failed after rows went to the sink; `error` says why
};

// Decodes `data` (whose header libjpeg read as `info`, of colour space
// `source`) into `sink` as `output` rows, on up to `threads` threads
// including the calling one, which alone calls the sink. sink.begin() must
// have been called already; it is not called again.
ThreadedDecode decodeJpegOnThreads(std::span<const uint8_t> data, const JpegRowsInfo& info,
                                   J_COLOR_SPACE source, J_COLOR_SPACE output, JpegRowSink& sink,
                                   unsigned threads, std::string& error);

}  // namespace picarta
