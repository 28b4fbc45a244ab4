// Every bomb is refused, quickly, with a reason, and without asking for its
// picture's buffer (the probe script measures the process's peak too).
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>

#include "bomb_files.h"
#include "picture.h"
#include "picture_limits.h"
#include "test_support.h"

namespace picarta {
namespace {

class BombTest : public ::testing::TestWithParam<test::BombFile> {};

TEST_P(BombTest, RefusedWithinASecond) {
    const test::BombFile& bomb = GetParam();
    Picture picture;
    const auto start = std::chrono::steady_clock::now();
    const bool loaded = picture.LoadFromMemory(bomb.bytes, 0, bomb.name);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(loaded) << bomb.what;
    EXPECT_FALSE(picture.IsValid());
    // The reason names the file.
    EXPECT_EQ(picture.lastError().rfind(bomb.name + ": ", 0), 0u) << picture.lastError();
    EXPECT_LT(took, test::timeLimit(std::chrono::seconds(1))) << bomb.what;
    // A declared size over the limit is said to be so; the inflating PNG is
    // refused for its surplus data instead.
    if (bomb.name.rfind("declared-", 0) == 0) {
        EXPECT_NE(picture.lastError().find("limit"), std::string::npos) << picture.lastError();
    }
}

TEST(BombBaseline, SmallPngIsValid) {
    Picture picture;
    ASSERT_TRUE(picture.LoadFromMemory(test::smallValidPng(), 0, "baseline.png"))
        << picture.lastError();
    EXPECT_EQ(picture.GetWidth(), 64);
    EXPECT_EQ(picture.GetHeight(), 64);
}

INSTANTIATE_TEST_SUITE_P(Bombs, BombTest, ::testing::ValuesIn(test::bombFiles()),
                         [](const ::testing::TestParamInfo<test::BombFile>& info) {
                             std::string name;
                             for (char c : info.param.name) name += std::isalnum(uint8_t(c)) ? c : '_';
                             return name;
                         });

}  // namespace
}  // namespace picarta
