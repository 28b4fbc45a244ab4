#pragma once
// How many threads each job of a pool may run on. A job much longer than
// each worker's share of what is left to do would keep the pool waiting at
// its end, alone on one core while the others run out of work: it may use
// more cores, the more the longer it is. Safe to use from every worker at
// once.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace picarta {

// The machine's cores (at least 1): more threads than that would only take
// turns.
unsigned machineCores();

// The threads a job may use when it runs alone on a pool of `jobs` workers:
// that many, no more than the machine's cores, at least 1.
unsigned threadsAlone(unsigned jobs);

class ThreadShares {
public:
    // `work[i]`: job i's estimated running time (0: nothing to do); a job
    // may use up to `cores` threads.
    ThreadShares(std::vector<uintmax_t> work, unsigned cores);

    // The threads job `index` may use when it starts now: its part of the
    // work not finished (itself included) of the cores, rounded up, between
    // 1 and `cores`. Not more: every helper competes with the other
    // workers' jobs for the cores and for the memory they all share.
    unsigned threadsFor(size_t index) const;

    // Job `index` is finished; its work no longer counts as left.
    void finished(size_t index);

private:
    mutable std::mutex mutex_;
    std::vector<uintmax_t> work_;
    unsigned cores_;
    uintmax_t workNotDone_ = 0;
};

}  // namespace picarta
