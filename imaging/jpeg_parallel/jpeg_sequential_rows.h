#pragma once
// A sequential JPEG's one scan decoded by libjpeg's own entropy decoder
// (jpeg_read_coefficients) on a thread of its own, into blocks that hold
// only the rows in use, while the picture's rows are made from the blocks
// on the other threads. The Huffman decoding, the one part of a sequential
// decode that no thread can share, is then all that thread does.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "jpeg_progressive_scans.h"
#include "jpeg_stream_layout.h"

namespace picarta {

struct SequentialDecodeState;

// Whether SequentialRowDecoder takes `layout`: a sequential frame whose one
// scan holds every component.
bool sequentialScanTaken(const Layout& layout);

// The scan of `layout` (sequentialScanTaken) decoded by libjpeg on a thread
// of its own, top to bottom, and `jobs` run on the rows of MCUs as they are
// done, on the calling thread and up to threads - 2 helpers (`threads` is
// at least 2). `blocks` come from makeComponentBlocks with a ring and whole
// MCUs; libjpeg gets no more than the ring ahead of the rows released, and
// no job runs more than `jobsAhead` ahead of the one the caller waits for.
// The blocks' DC coefficients are in `dc` as well as in the blocks. Anything
// libjpeg warns about or fails on before the last row is decoded fails the
// decode. Throws std::bad_alloc when there is no memory for its own
// bookkeeping.
class SequentialRowDecoder {
public:
    SequentialRowDecoder(std::span<const uint8_t> data, const Layout& layout,
                         std::vector<ComponentBlocks>& blocks, RowJobs jobs, unsigned jobsAhead,
                         unsigned threads);
    ~SequentialRowDecoder();
    SequentialRowDecoder(const SequentialRowDecoder&) = delete;
    SequentialRowDecoder& operator=(const SequentialRowDecoder&) = delete;

    // Waits until job j has run, running jobs meanwhile (the caller is then
    // done with the jobs before j); false when it failed or the decode did.
    // Jobs are waited for in order.
    bool awaitJob(size_t j);
    // MCU rows below `rows` are no longer used: their places in the ring
    // may take the rows that follow.
    void release(uint32_t rows);

private:
    std::unique_ptr<SequentialDecodeState> state_;
};

}  // namespace picarta
