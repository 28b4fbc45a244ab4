/*
 * Makes a constructor wait until its bytes fit a shared total, which its destructor lowers again.
 */
#include "memory_budget.h"

namespace picarta {

MemoryBudget::Hold::Hold(MemoryBudget& budget, uintmax_t bytes) : budget_(budget), bytes_(bytes) {
    std::unique_lock lock(budget_.mutex_);
    budget_.released_.wait(lock, [&] {
        // An oversized hold can push held_ past budget_; testing that first keeps the unsigned
        // subtraction from wrapping.
        return budget_.held_ == 0 ||
               (budget_.held_ <= budget_.budget_ && bytes_ <= budget_.budget_ - budget_.held_);
    });
    budget_.held_ += bytes_;
}

MemoryBudget::Hold::~Hold() {
    {
        std::lock_guard lock(budget_.mutex_);
        budget_.held_ -= bytes_;
    }
    budget_.released_.notify_all();
}

}  // namespace picarta
