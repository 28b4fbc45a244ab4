/*
 * Counts held bytes under one mutex; a Hold waits for room, and its end wakes the waiters.
 */
#include "memory_budget.h"

#include <algorithm>

namespace picarta {

MemoryBudget::Hold::Hold(MemoryBudget& budget, uintmax_t bytes) : budget_(budget), bytes_(bytes) {
    std::unique_lock lock(budget_.mutex_);
    // The first comparison keeps the unsigned subtraction from wrapping: with 150 held of a budget
    // of 100, 100 - 150 would be huge.
    budget_.released_.wait(lock, [&] {
        return budget_.held_ == 0 ||
               (budget_.held_ <= budget_.budget_ && bytes_ <= budget_.budget_ - budget_.held_);
    });
    budget_.held_ += bytes_;
    budget_.mostHeld_ = std::max(budget_.mostHeld_, budget_.held_);
}

MemoryBudget::Hold::~Hold() {
    {
        std::lock_guard lock(budget_.mutex_);
        budget_.held_ -= bytes_;
    }
    // Waiters need different amounts, so all must look again.
    budget_.released_.notify_all();
}

uintmax_t MemoryBudget::held() const {
    std::lock_guard lock(mutex_);
    return held_;
}

uintmax_t MemoryBudget::mostHeld() const {
    std::lock_guard lock(mutex_);
    return mostHeld_;
}

}  // namespace picarta
