// The build run with rows converted ahead on workers: the same calls to the
// front end, the same image and the same failures as one thread.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "build_fakes.h"
#include "build_run.h"
#include "picture_fixtures.h"
#include "picture_list.h"
#include "test_support.h"

namespace picarta {
namespace {

namespace fs = std::filesystem;
using test::FakeFrontEnd;

struct Outcome {
    BuildResult result;
    std::vector<std::string> log;
    std::vector<uint8_t> image;
};

class BuildAheadTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(dir_.path() / "out");
        viewer_ = dir_.file("main.bin");
        test::writeFile(viewer_, std::string(900, 'v'));
        std::vector<std::string> files;
        for (int i = 0; i < 9; ++i) {
            files.push_back(dir_.file("p" + std::to_string(i) + (i % 3 == 1 ? ".png" : ".jpg")));
            if (i % 3 == 1)
                test::writePngFixture(files.back(), 150 + 10 * i, 300, i);
            else if (i == 3)
                test::writeJpegFixture(files.back(), 224, 128, 80, i);  // "OK!"
            else
                test::writeJpegFixture(files.back(), 500 + 16 * i, 260, 90, i);
        }
        list_.addSelectedFiles(files, FACTORY_SETTINGS);
        ASSERT_EQ(list_.rowCount(), 9);
        ASSERT_EQ(list_.row(3).status, STATUS_OK);
    }

    // A build of list_ on `jobs` threads; `onEvents` runs at each round of
    // pending events with the round's number (1 for row 0).
    Outcome build(unsigned jobs, std::function<void(int)> onEvents = {}) {
        Outcome run;
        bool busy = false;
        FakeFrontEnd frontEnd(busy);
        const std::string image = dir_.file("out/show.gba");
        fs::remove(image);
        frontEnd.output = image;
        frontEnd.onEvents = std::move(onEvents);
        BuildOptions options;
        options.viewerPath = viewer_;
        options.jobs = jobs;
        run.result = runBuild(list_, frontEnd, busy, options);
        EXPECT_FALSE(busy);
        run.log = frontEnd.log;
        if (fs::exists(image)) run.image = test::readFile(image);
        EXPECT_LE(std::distance(fs::directory_iterator(dir_.path() / "out"), fs::directory_iterator()),
                  1)
            << "a temporary file was left";
        return run;
    }

    test::ScratchDir dir_;
    std::string viewer_;
    PictureList list_;
};

TEST_F(BuildAheadTest, SameCallsAndSameImageAsOneThread) {
    const Outcome single = build(1);
    ASSERT_EQ(single.result.outcome, BuildOutcome::Succeeded) << single.result.message;
    for (unsigned jobs : {2u, 4u, 16u}) {
        SCOPED_TRACE(jobs);
        const Outcome parallel = build(jobs);
        EXPECT_EQ(parallel.log, single.log);
        EXPECT_TRUE(parallel.image == single.image) << "the image differs";
    }
}

TEST_F(BuildAheadTest, SettingsChangedDuringTheRunAreThoseUsed) {
    // At the events of row 2 the workers have long converted rows 2 to 5;
    // rows 4 and 8 then change (8 is not started yet).
    auto change = [&](int round) {
        if (round != 3) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        list_.setCurrentRow(4);
        list_.setCurrentGamma(10);
        list_.setCurrentRow(8);
        list_.setCurrentResizeType(RESIZE_EXACT);
    };
    const Outcome before = build(1);
    const Outcome changed = build(4, change);
    ASSERT_EQ(changed.result.outcome, BuildOutcome::Succeeded) << changed.result.message;
    const Outcome after = build(1);
    EXPECT_TRUE(changed.image == after.image) << "a stale stream was used";
    EXPECT_FALSE(before.image == after.image);
}

TEST_F(BuildAheadTest, AFailingRowGivesTheMessageOfOneThread) {
    struct Case {
        const char* what;
        int row;
        bool remove;  // else damaged
    } cases[] = {
        {"converted row damaged", 5, false},
        {"converted row gone", 1, true},
        {"copied row gone", 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = list_.row(c.row).path;
        const std::vector<uint8_t> kept = test::readFile(path);
        if (c.remove)
            fs::remove(path);
        else
            test::writeFile(path, std::string("damaged"));
        const Outcome single = build(1);
        const Outcome parallel = build(4);
        ASSERT_EQ(single.result.outcome, BuildOutcome::Failed);
        EXPECT_NE(single.result.message.find(path), std::string::npos) << single.result.message;
        EXPECT_EQ(parallel.result.outcome, BuildOutcome::Failed);
        EXPECT_EQ(parallel.result.message, single.result.message);
        EXPECT_EQ(parallel.log, single.log);
        test::writeFile(path, kept);
    }
}

}  // namespace
}  // namespace picarta
