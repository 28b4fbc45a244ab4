// The limit on what a batch's workers hold together.

#include "memory_budget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace picarta {
namespace {

// Eight threads take items from one list and hold each item's bytes while
// they "work" on it: the holders together never pass the budget, except
// that an item larger than the budget is held alone; and items that fit
// together are held together.
TEST(MemoryBudget, HoldersTogetherStayWithinTheBudget) {
    struct Case {
        const char* what;
        uintmax_t budget;
        std::vector<uintmax_t> items;
        uintmax_t mostTogether;  // what the holders may hold at once
        uintmax_t leastTogether;  // what eight threads surely reach at once
    } cases[] = {
        {"all fit", 1000, std::vector<uintmax_t>(16, 100), 800, 300},
        {"three at a time", 100, std::vector<uintmax_t>(16, 30), 90, 60},
        {"mixed", 100, {60, 50, 40, 30, 20, 10, 90, 5, 5, 70, 30, 60, 40}, 100, 60},
        {"one larger than the budget", 100, {30, 30, 250, 30, 30, 30, 250, 30}, 250, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryBudget budget(c.budget);
        std::mutex mutex;
        size_t next = 0;
        std::atomic<bool> overBudgetNotAlone{false};
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([&] {
                while (true) {
                    uintmax_t bytes = 0;
                    {
                        std::lock_guard lock(mutex);
                        if (next == c.items.size()) return;
                        bytes = c.items[next++];
                    }
                    const MemoryBudget::Hold hold(budget, bytes);
                    if (bytes > c.budget && budget.held() != bytes) overBudgetNotAlone = true;
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
            });
        }
        for (std::thread& thread : threads) thread.join();
        EXPECT_LE(budget.mostHeld(), c.mostTogether);
        EXPECT_GE(budget.mostHeld(), c.leastTogether);
        EXPECT_FALSE(overBudgetNotAlone);
        EXPECT_EQ(budget.held(), 0u);
    }
}

}  // namespace
}  // namespace picarta
