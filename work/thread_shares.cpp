#include "thread_shares.h"

#include <algorithm>
#include <thread>
#include <utility>

namespace picarta {

unsigned machineCores() { return std::max(1u, std::thread::hardware_concurrency()); }

unsigned threadsAlone(unsigned jobs) { return std::clamp(jobs, 1u, machineCores()); }

ThreadShares::ThreadShares(std::vector<uintmax_t> work, unsigned cores)
    : work_(std::move(work)), cores_(std::max(1u, cores)) {
    for (uintmax_t item : work_) workNotDone_ += item;
}

unsigned ThreadShares::threadsFor(size_t index) const {
    std::lock_guard lock(mutex_);
    if (work_[index] == 0 || workNotDone_ == 0) return 1;
    // Measured on 16 photographs on 15 cores (medians of 12 to 16
    // interleaved runs): half, one and a half, twice and three times their
    // part left the batch 31 %, 0 %, 11 to 12 % and 38 % slower than once.
    const uintmax_t wanted = (work_[index] * cores_ + workNotDone_ - 1) / workNotDone_;
    return unsigned(std::clamp<uintmax_t>(wanted, 1, cores_));
}

void ThreadShares::finished(size_t index) {
    std::lock_guard lock(mutex_);
    workNotDone_ -= std::min(workNotDone_, work_[index]);
    // Counted once, even if the job is reported again.
    work_[index] = 0;
}

}  // namespace picarta
