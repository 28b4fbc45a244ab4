#pragma once
// How many threads each picture of a batch spread over workers may decode
// on. A picture much longer than each worker's share of what is left to do
// would keep the batch waiting at its end, alone on one core while the
// others run out of work: its decode may use more cores, the more the
// longer it is. Estimated decoding times (decode_work.h) weigh the
// pictures. Safe to use from every worker at once.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "decode_threads.h"

namespace picarta {

class DecodeShares {
public:
    // `work[i]`: item i's estimated decoding time (0: nothing to decode);
    // a decode may use up to `cores` threads.
    DecodeShares(std::vector<uintmax_t> work, unsigned cores);

    // The threads item `index`'s decode may use when it starts now: its
    // part of the work not finished (itself included) of the cores,
    // rounded up, between 1 and `cores`. Not more: every helper competes
    // with the other workers' decodes for the cores and for the memory they
    // all share.
    unsigned threadsFor(size_t index) const;

    // Item `index` is finished; its work no longer counts as left.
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
    std::vector<uintmax_t> work_;
    unsigned cores_;
    uintmax_t workNotDone_ = 0;
};

}  // namespace picarta
