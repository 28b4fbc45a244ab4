#pragma once
// Which pictures of a batch spread over workers may decode on several
// threads. A picture much longer than each worker's share of what is left to
// do would keep the batch waiting at its end, alone on one core while the
// others run out of work: its decode may use every core. File lengths stand
// in for decoding times. Safe to use from every worker at once.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "decode_threads.h"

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
    void finished(size_t index);

    // Runs `work` on the calling thread with decodeThreads() at what item
    // `index` may use, then counts the item finished.
    template <class Work>
    auto decode(size_t index, Work&& work) {
        const DecodeThreadsScope scope(threadsFor(index));
        struct Finish {
            DecodeShares& shares;
            size_t index;
            ~Finish() { shares.finished(index); }
        } finish{*this, index};
        return work();
    }

private:
    mutable std::mutex mutex_;
    std::vector<uintmax_t> lengths_;
    unsigned workers_;
    unsigned cores_;
    uintmax_t lengthNotDone_ = 0;
};

// The length of the file named by UTF-8 `path`, 0 when it cannot be read:
// what DecodeShares takes for a file it cannot measure.
uintmax_t fileLengthOrZero(const std::string& path);

}  // namespace picarta
