#pragma once
// Which pictures of a batch spread over workers may decode on several
// threads. A picture much longer than each worker's share of what is left to
// do would keep the batch waiting at its end, alone on one core while the
// others run out of work: its decode may use every core. File lengths stand
// in for decoding times. Not thread-safe: the caller holds its own lock.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace picarta {

class DecodeShares {
public:
    // `lengths[i]`: item i's file length (0: nothing to decode); `workers`
    // share the items; a decode may use up to `cores` threads.
    DecodeShares(std::vector<uintmax_t> lengths, unsigned workers, unsigned cores);

    // The threads item `index`'s decode may use when it starts now: `cores`
    // when its length is more than twice each worker's share of the items
    // not finished (itself included), else 1.
    unsigned threadsFor(size_t index) const;

    // Item `index` is finished; its length no longer counts as work left.
    // Once per item.
    void finished(size_t index);

    uintmax_t length(size_t index) const { return lengths_[index]; }

private:
    std::vector<uintmax_t> lengths_;
    unsigned workers_;
    unsigned cores_;
    uintmax_t lengthNotDone_ = 0;
};

}  // namespace picarta
