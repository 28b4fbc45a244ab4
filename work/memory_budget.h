#pragma once
// A limit on the memory that the jobs in work on a pool's threads hold
// together, each weighed by its estimate (for a picture, from its file's
// header: decode_memory.h): a worker waits before it starts a job that
// would take the total past the budget, so that however many threads run, a
// batch of large pictures (or of small files that declare them) never holds
// more than the budget at once. A job larger than the whole budget still
// runs, alone. Safe to use from every worker at once.

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace picarta {

// The budget of a pool's workers: 1 GiB.
inline constexpr uintmax_t WORK_MEMORY_BUDGET = uintmax_t(1) << 30;

class MemoryBudget {
public:
    explicit MemoryBudget(uintmax_t bytes) : budget_(bytes) {}
    MemoryBudget(const MemoryBudget&) = delete;
    MemoryBudget& operator=(const MemoryBudget&) = delete;

    // Holds `bytes` of the budget from construction to destruction, waiting
    // first until they fit beside what the other holders hold, or until
    // nothing else is held.
    class Hold {
    public:
        Hold(MemoryBudget& budget, uintmax_t bytes);
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        MemoryBudget& budget_;
        uintmax_t bytes_;
    };

private:
    const uintmax_t budget_;
    std::mutex mutex_;
    std::condition_variable released_;
    uintmax_t held_ = 0;
};

}  // namespace picarta
