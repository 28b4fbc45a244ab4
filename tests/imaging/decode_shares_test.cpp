// When a batch's picture may decode on every core: only when it is much
// longer than each worker's share of the work left, which grows as the rest
// finishes.

#include "decode_shares.h"

#include <gtest/gtest.h>

#include <vector>

namespace picarta {
namespace {

TEST(DecodeSharesTest, OnlyAPictureFarLongerThanEachWorkersShareGetsTheCores) {
    struct Case {
        const char* what;
        std::vector<uintmax_t> lengths;
        unsigned workers;
        std::vector<size_t> finished;  // before asking
        size_t asked;
        unsigned threads;
    } cases[] = {
        {"one big among small ones", {10, 100, 10, 10}, 4, {}, 1, 8},
        {"a small one beside it", {10, 100, 10, 10}, 4, {}, 0, 1},
        {"equal lengths at the start", {10, 10, 10, 10}, 4, {}, 3, 1},
        {"the last of equal lengths", {10, 10, 10, 10}, 4, {0, 1, 2}, 3, 8},
        {"just twice the share is not enough", {10, 10, 10, 10}, 4, {0, 1}, 3, 1},
        {"two workers: never more than the other one's share", {1, 1000}, 2, {0}, 1, 1},
        {"reported twice, counted once", {60, 50, 10, 10}, 4, {2, 2}, 0, 1},
        {"nothing to decode", {0, 0, 0}, 3, {0, 1}, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DecodeShares shares(c.lengths, c.workers, 8);
        for (size_t index : c.finished) shares.finished(index);
        EXPECT_EQ(shares.threadsFor(c.asked), c.threads);
    }
}

}  // namespace
}  // namespace picarta
