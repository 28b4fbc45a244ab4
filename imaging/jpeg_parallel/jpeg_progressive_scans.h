#pragma once
// The entropy-coded scans of a progressive JPEG decoded into coefficient
// blocks, by the rules of the JPEG standard (ITU T.81, G.1.2): the
// coefficients the scans leave, for streams that follow the rules. Anything
// a decoder would have to guess at (a bad Huffman code, data cut short, a
// misplaced restart marker, a coefficient outside its block), bytes left
// over after a scan's data or a restart interval's, and a DC value beyond an
// int fail instead, so that the usual decoder deals with them, warning and
// failing as libjpeg does.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include <jpeglib.h>

#include "jpeg_row_jobs.h"
#include "jpeg_stream_layout.h"

namespace picarta {

// One component's blocks, row by row, coefficients in natural order: the
// component's own ceil(samples / 8) blocks across and down (without the
// blocks interleaved scans add to fill their last MCUs). The DC
// coefficients are kept apart, one per block in the same order, and the
// blocks' own [0] stay zero: the DC scans then touch little memory, and
// none that the AC scans of other threads write.
// With `ringRows` set, only that many rows are held, row r in place
// r % ringRows: the scans then go through the picture together, a few rows
// at a time (ProgressiveRowDecoder).
// Blocks padded to whole MCUs (`rowLength`, `paddedHeight`) also hold the
// blocks a sequential scan adds to fill its last MCUs
// (SequentialRowDecoder).
struct ComponentBlocks {
    struct Free {
        void operator()(void* memory) const { std::free(memory); }
    };
    uint32_t widthInBlocks = 0, heightInBlocks = 0;
    uint32_t rowLength = 0;     // blocks from one row to the next; 0: widthInBlocks
    uint32_t paddedHeight = 0;  // rows of blocks there are; 0: heightInBlocks
    uint32_t ringRows = 0;      // 0: every row held
    std::unique_ptr<JBLOCK[], Free> blocks;
    std::unique_ptr<JCOEF[], Free> dc;
    uint32_t stride() const { return rowLength != 0 ? rowLength : widthInBlocks; }
    uint32_t paddedHeightInBlocks() const { return paddedHeight != 0 ? paddedHeight : heightInBlocks; }
    size_t place(uint32_t r) const { return size_t(ringRows != 0 ? r % ringRows : r) * stride(); }
    JBLOCKROW row(uint32_t r) { return blocks.get() + place(r); }
    const JBLOCK* row(uint32_t r) const { return blocks.get() + place(r); }
    JCOEF* dcRow(uint32_t r) { return dc.get() + place(r); }
    const JCOEF* dcRow(uint32_t r) const { return dc.get() + place(r); }
    uint32_t heldRows() const { return ringRows != 0 ? ringRows : paddedHeightInBlocks(); }
};

// Zeroed blocks for every component of `layout`; throws std::bad_alloc when
// there is no memory for them. With `ringMcuRows`, each component holds only
// the blocks of that many rows of MCUs (all of them if the picture has no
// more); with `wholeMcus`, its rows and columns are padded to whole MCUs.
std::vector<ComponentBlocks> makeComponentBlocks(const Layout& layout, uint32_t ringMcuRows = 0,
                                                 bool wholeMcus = false);

// The rows of MCUs `blocks` (from makeComponentBlocks) hold: the ring's, or
// every row of the picture.
uint32_t mcuRowsHeld(const Layout& layout, const std::vector<ComponentBlocks>& blocks);

// Whether the scans of a progressive layout bring every coefficient of
// every component to full precision by the standard's progression: a first
// scan (Ah 0), then refinements of one bit each (Ah the Al before, Al = Ah -
// 1) down to Al 0; DC scans without AC coefficients, AC scans of one
// component.
bool progressionComplete(const Layout& layout);

// Decodes every scan of `layout` (whose progressionComplete() holds) into
// `blocks` (from makeComponentBlocks), with the Huffman tables and
// restart interval the stream defines before each, on up to `threads`
// threads (the calling one included). Scans that share no coefficient run
// side by side; a scan that refines what an earlier one brought follows it
// row by row. False when a scan's data breaks the rules; throws
// std::bad_alloc when there is no memory for the decode's own bookkeeping.
// `acBits`, when given, gets a bound from the scans' codes: every AC
// coefficient's magnitude is below 2 to that power.
bool decodeProgressiveScans(std::span<const uint8_t> data, const Layout& layout, unsigned threads,
                            std::vector<ComponentBlocks>& blocks, int* acBits = nullptr);

// The scans of `layout` (whose progressionComplete() holds) decoded
// together, a few rows of MCUs (8 x maxV picture rows) at a time, and
// `jobs` run on the rows as they are done, on the calling thread and up to
// threads - 1 helpers. No scan gets more than the blocks' ring
// (makeComponentBlocks with ringMcuRows) ahead of the rows released, and no
// job more than `jobsAhead` ahead of the one the caller waits for, so the
// blocks need hold only the rows in use. Throws std::bad_alloc when there
// is no memory for its own bookkeeping.
class ProgressiveRowDecoder {
public:
    ProgressiveRowDecoder(std::span<const uint8_t> data, const Layout& layout,
                          std::vector<ComponentBlocks>& blocks, RowJobs jobs, unsigned jobsAhead,
                          unsigned threads);
    ~ProgressiveRowDecoder();
    ProgressiveRowDecoder(const ProgressiveRowDecoder&) = delete;
    ProgressiveRowDecoder& operator=(const ProgressiveRowDecoder&) = delete;

    // Waits until job j has run, decoding and running jobs meanwhile (the
    // caller is then done with the jobs before j); false when it failed or
    // a scan's data broke the rules. Jobs are waited for in order.
    bool awaitJob(size_t j);
    // MCU rows below `rows` are no longer used: their places in the ring
    // may take the rows that follow.
    void release(uint32_t rows);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace picarta
