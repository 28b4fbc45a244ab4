// How many threads a pool's job may run on: its part of the work left of
// the cores, which grows as the rest finishes.

#include "thread_shares.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace picarta {
namespace {

// The expected threads equal cores times the job's work over the work left, its own included,
// rounded up and at least 1: 4 x 11 / 41 gives 2. In the case reported twice, 4 x 60 / 120 gives
// 2; subtracting the finished job twice would leave 110 and give 3.
TEST(ThreadShares, ThreadsGrowWithAJobsPartOfTheWorkLeft) {
    struct Case {
        const char* what;
        std::vector<uintmax_t> work;
        unsigned cores;
        std::vector<size_t> finished;  // before asking
        size_t asked;
        unsigned threads;
    } cases[] = {
        {"one long among short ones", {10, 100, 10, 10}, 4, {}, 1, 4},
        {"a short one beside it", {10, 100, 10, 10}, 4, {}, 0, 1},
        {"equal work at the start: a core each", {10, 10, 10, 10}, 4, {}, 3, 1},
        {"just over a core's part", {11, 10, 10, 10}, 4, {}, 0, 2},
        {"the last of equal work", {10, 10, 10, 10}, 4, {0, 1, 2}, 3, 4},
        {"fewer jobs than cores: the long one takes the spare ones", {5, 90, 5}, 8, {}, 1, 8},
        {"two cores, one far longer", {1, 1000}, 2, {}, 1, 2},
        {"reported twice, counted once", {60, 50, 10, 10}, 4, {2, 2}, 0, 2},
        {"nothing to decode", {0, 0, 0}, 3, {0, 1}, 2, 1},
        {"many jobs: one each until the end", std::vector<uintmax_t>(100, 5), 8, {}, 50, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ThreadShares shares(c.work, c.cores);
        // Reports come before the question, since they shrink the work left that the answer
        // depends on.
        for (size_t index : c.finished) shares.finished(index);
        EXPECT_EQ(shares.threadsFor(c.asked), c.threads);
    }
}

// No workers still means one thread, the taker's own. The expectation for two is capped by the
// cores, so the test also holds on a single-core machine.
TEST(ThreadsAlone, AsManyAsTheWorkersUpToTheCores) {
    const unsigned cores = machineCores();
    EXPECT_EQ(threadsAlone(0), 1u);
    EXPECT_EQ(threadsAlone(1), 1u);
    EXPECT_EQ(threadsAlone(2), std::min(2u, cores));
    EXPECT_EQ(threadsAlone(cores + 5), cores);
}

}  // namespace
}  // namespace picarta
