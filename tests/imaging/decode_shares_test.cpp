// How many threads a batch's picture may decode on: twice its part of each
// worker's share of the work left, which grows as the rest finishes.

#include "decode_shares.h"

#include <gtest/gtest.h>

#include <vector>

namespace picarta {
namespace {

TEST(DecodeSharesTest, ThreadsGrowWithAPicturesPartOfTheWorkLeft) {
    struct Case {
        const char* what;
        std::vector<uintmax_t> work;
        unsigned workers;
        std::vector<size_t> finished;  // before asking
        size_t asked;
        unsigned threads;
    } cases[] = {
        {"one big among small ones", {10, 100, 10, 10}, 4, {}, 1, 7},
        {"a small one beside it", {10, 100, 10, 10}, 4, {}, 0, 1},
        {"equal work at the start", {10, 10, 10, 10}, 4, {}, 3, 2},
        {"not over half a share", {4, 10, 10, 10}, 4, {}, 0, 1},
        {"just over half a share", {5, 10, 10, 10}, 4, {}, 0, 2},
        {"the last of equal work", {10, 10, 10, 10}, 4, {0, 1, 2}, 3, 8},
        {"the last of many: no more than the cores",
         std::vector<uintmax_t>(8, 10), 8, {0, 1, 2, 3, 4, 5, 6}, 7, 8},
        {"two workers, one far longer", {1, 1000}, 2, {}, 1, 4},
        {"reported twice, counted once", {60, 50, 10, 10}, 4, {2, 2}, 0, 4},
        {"nothing to decode", {0, 0, 0}, 3, {0, 1}, 2, 1},
        {"many pictures: one each until the end", std::vector<uintmax_t>(100, 5), 8, {}, 50, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DecodeShares shares(c.work, c.workers, 8);
        for (size_t index : c.finished) shares.finished(index);
        EXPECT_EQ(shares.threadsFor(c.asked), c.threads);
    }
}

}  // namespace
}  // namespace picarta
