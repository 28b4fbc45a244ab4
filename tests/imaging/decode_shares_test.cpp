// How many threads a batch's picture may decode on: its part of the work
// left of the cores, which grows as the rest finishes.

#include "decode_shares.h"

#include <gtest/gtest.h>

#include <vector>

namespace picarta {
namespace {

TEST(DecodeSharesTest, ThreadsGrowWithAPicturesPartOfTheWorkLeft) {
    struct Case {
        const char* what;
        std::vector<uintmax_t> work;
        unsigned cores;
        std::vector<size_t> finished;  // before asking
        size_t asked;
        unsigned threads;
    } cases[] = {
        {"one big among small ones", {10, 100, 10, 10}, 4, {}, 1, 4},
        {"a small one beside it", {10, 100, 10, 10}, 4, {}, 0, 1},
        {"equal work at the start: a core each", {10, 10, 10, 10}, 4, {}, 3, 1},
        {"just over a core's part", {11, 10, 10, 10}, 4, {}, 0, 2},
        {"the last of equal work", {10, 10, 10, 10}, 4, {0, 1, 2}, 3, 4},
        {"fewer pictures than cores: the big one takes the spare ones", {5, 90, 5}, 8, {}, 1, 8},
        {"two cores, one far longer", {1, 1000}, 2, {}, 1, 2},
        {"reported twice, counted once", {60, 50, 10, 10}, 4, {2, 2}, 0, 2},
        {"nothing to decode", {0, 0, 0}, 3, {0, 1}, 2, 1},
        {"many pictures: one each until the end", std::vector<uintmax_t>(100, 5), 8, {}, 50, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DecodeShares shares(c.work, c.cores);
        for (size_t index : c.finished) shares.finished(index);
        EXPECT_EQ(shares.threadsFor(c.asked), c.threads);
    }
}

}  // namespace
}  // namespace picarta
