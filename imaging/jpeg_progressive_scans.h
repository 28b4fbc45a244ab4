#pragma once
// The entropy-coded scans of a progressive JPEG decoded into coefficient
// blocks, by the rules of the JPEG standard (ITU T.81, G.1.2): the
// coefficients the scans leave, for streams that follow the rules. Anything
// a decoder would have to guess at (a bad Huffman code, data cut short, a
// misplaced restart marker, a coefficient outside its block) fails instead,
// so that the usual decoder deals with it.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include <jpeglib.h>

#include "jpeg_stream_layout.h"

namespace picarta {

// One component's blocks, row by row, coefficients in natural order: the
// component's own ceil(samples / 8) blocks across and down (without the
// blocks interleaved scans add to fill their last MCUs). The DC
// coefficients are kept apart, one per block in the same order, and the
// blocks' own [0] stay zero: the DC scans then touch little memory, and
// none that the AC scans of other threads write.
struct ComponentBlocks {
    struct Free {
        void operator()(void* memory) const { std::free(memory); }
    };
    uint32_t widthInBlocks = 0, heightInBlocks = 0;
    std::unique_ptr<JBLOCK[], Free> blocks;
    std::unique_ptr<JCOEF[], Free> dc;
    JBLOCKROW row(uint32_t r) { return blocks.get() + size_t(r) * widthInBlocks; }
    const JBLOCK* row(uint32_t r) const { return blocks.get() + size_t(r) * widthInBlocks; }
    const JCOEF* dcRow(uint32_t r) const { return dc.get() + size_t(r) * widthInBlocks; }
};

// Zeroed blocks for every component of `layout`; throws std::bad_alloc when
// there is no memory for them.
std::vector<ComponentBlocks> makeComponentBlocks(const Layout& layout);

// Whether the scans bring every coefficient of every component to full
// precision by the standard's progression: a first scan (Ah 0), then
// refinements of one bit each (Ah the Al before, Al = Ah - 1) down to Al 0;
// DC scans without AC coefficients, AC scans of one component.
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

}  // namespace picarta
