#pragma once
// A JPEG decoded by our own code, on one thread or several. A progressive
// one's scans are decoded into coefficient blocks by our own entropy decoder
// (jpeg_progressive_scans.h). Where our own code makes the picture's rows
// (jpeg_block_rows.h), every scan goes through the picture at once, a few
// rows at a time, each band of rows made and handed on as soon as its blocks
// are done, so only a few rows of blocks are ever held; otherwise scans that
// share no coefficient are decoded at once, each refinement row by row
// behind the scan it refines, into blocks for the whole picture, and the
// bands are written as sequential JPEGs (a lossless step) that libjpeg
// decodes. A sequential JPEG whose rows our own code makes is decoded the
// same way a few rows at a time, its one scan by libjpeg's entropy decoder
// on a thread of its own (jpeg_sequential_rows.h). Either way the rows are
// the ones libjpeg makes with the defaults decodeJpegRows uses.
//
// Only streams where that holds are taken: one Huffman frame of 8-bit
// samples, progressive with every coefficient of every component brought to
// full precision (else libjpeg would smooth the blocks of the whole decode),
// or sequential in one scan of every component; no table of quantizers
// redefined after the first scan, and an end marker after the last scan.
// Progressive pictures whose rows our own code does not make are taken only
// on several threads and from 2 megapixels (through libjpeg a band costs
// more than libjpeg's own decode), sequential ones only on 3 threads or more
// and from 2 megapixels. Anything else is declined before the sink sees a
// row, and so is anything libjpeg would warn of in the usual decode (damaged
// or left-over data, a marker it finds fault with); what is found only once
// rows have gone to the sink abandons the decode, and the caller starts the
// picture over the usual way. A stream decoded here is thus one the usual
// decode decodes without a warning: none is told.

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
    abandoned, // given up after rows went to the sink, where the usual decode may do
               // better (damaged scan data): begin the sink again and decode it the usual way
};

// Decodes `data` (whose header libjpeg read as `info`, of colour space
// `source`) into `sink` as `output` rows, on up to `threads` threads
// including the calling one, which alone calls the sink. sink.begin() must
// have been called already; it is not called again. Warnings libjpeg gave
// on the header are not told here: the caller tells them, or leaves such a
// stream to libjpeg as decodeJpegRows does.
ThreadedDecode decodeJpegOnThreads(std::span<const uint8_t> data, const JpegRowsInfo& info,
                                   J_COLOR_SPACE source, J_COLOR_SPACE output, JpegRowSink& sink,
                                   unsigned threads, std::string& error);

}  // namespace picarta
