#pragma once
// A limit on the memory that the pictures in work on a batch's threads hold
// together, each weighed by its estimate (decode_memory.h): a worker waits
// before it starts a picture that would take the total past the budget, so
// that however many threads run, a batch of large pictures (or of small
// files that declare them) never holds more than the budget at once. A
// picture larger than the whole budget still runs, alone. Safe to use from
// every worker at once.

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace picarta {

// The budget of a batch's workers: 1 GiB.
inline constexpr uintmax_t BATCH_MEMORY_BUDGET = uintmax_t(1) << 30;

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

    // What the holders hold now, and the most they ever held at once.
    uintmax_t held() const;
    uintmax_t mostHeld() const;

private:
    const uintmax_t budget_;
    mutable std::mutex mutex_;
    std::condition_variable released_;
    uintmax_t held_ = 0;
    uintmax_t mostHeld_ = 0;
};

}  // namespace picarta
