// The build run with rows converted ahead on workers: the same calls to the
// front end, the same image and the same failures as one thread.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "build_fakes.h"
#include "build_run.h"
#include "decode_estimate.h"
#include "picture_fixtures.h"
#include "picture_list.h"
#include "row_conversion.h"
#include "test_support.h"
#include "thread_shares.h"

namespace picarta {
namespace {

namespace fs = std::filesystem;
using test::FakeFrontEnd;

// The opens of each file through `files`, with the thread each ran on.
class OpenRecorder {
public:
    struct Open {
        std::thread::id thread;
    };
    explicit OpenRecorder(test::FakeFileSystem& files) {
        files.onCall = [this](const test::FileCall& call) {
            if (call.op != test::FileOp::OpenRead) return;
            std::lock_guard lock(mutex_);
            opens_[call.path].push_back({call.thread});
        };
    }
    std::vector<Open> opensOf(const std::string& path) {
        std::lock_guard lock(mutex_);
        return opens_[path];
    }

private:
    std::mutex mutex_;
    std::map<std::string, std::vector<Open>> opens_;
};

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
        test::writeFile(viewer_, test::viewerStandIn(900));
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
    Outcome build(unsigned jobs, std::function<void(int)> onEvents = {},
                  FileSystem* fileSystem = nullptr,
                  const std::function<void(BuildOptions&)>& adjust = {}) {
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
        options.fileSystem = fileSystem;
        if (adjust) adjust(options);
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
    // At the events of row 2 the workers have long converted the rows after
    // it; rows 4 and 8 then change, and are made again by the settings
    // they have when the run reaches them.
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

// Every source, the workers' reads included, comes through the file system:
// moved away where only it finds them, they still make the same image, and
// a read that fails on a worker is made again by the run. Before the
// workers start, the run reads the head of each row to convert, to weigh
// the rows by their decoding time.
TEST_F(BuildAheadTest, SourcesAreReadOnlyThroughTheFileSystem) {
    const Outcome before = build(1);
    ASSERT_EQ(before.result.outcome, BuildOutcome::Succeeded) << before.result.message;
    fs::create_directory(dir_.path() / "moved");
    test::FakeFileSystem files;
    OpenRecorder recorder(files);
    std::vector<std::string> sources;
    std::vector<bool> converts;
    for (int row = 0; row < list_.rowCount(); ++row) {
        sources.push_back(list_.row(row).path);
        converts.push_back(list_.row(row).status != STATUS_OK);
        const std::string to = (dir_.path() / "moved" / fs::path(sources.back()).filename()).string();
        fs::rename(sources.back(), to);
        files.move(sources.back(), to);
    }
    const std::string converted = list_.row(5).path;
    ASSERT_TRUE(converts[5]);
    // The first read of it on a worker's thread fails.
    test::FileFault workerRead{test::FileOp::Read, fs::path(converted).filename().string()};
    workerRead.onWorkersOnly = true;
    files.fail(workerRead);

    const Outcome parallel = build(4, {}, &files);
    ASSERT_EQ(parallel.result.outcome, BuildOutcome::Succeeded) << parallel.result.message;
    EXPECT_EQ(parallel.log, before.log);
    EXPECT_TRUE(parallel.image == before.image) << "the image differs";
    size_t onWorkers = 0;
    for (size_t i = 0; i < sources.size(); ++i) {
        const std::vector<OpenRecorder::Open> opens = recorder.opensOf(sources[i]);
        EXPECT_EQ(opens.size(), sources[i] == converted ? 3u : converts[i] ? 2u : 1u) << sources[i];
        for (const auto& open : opens) onWorkers += open.thread != std::this_thread::get_id();
    }
    EXPECT_GT(onWorkers, 0u);
    // Weighed by the run, then the worker's read failed; the run read the
    // file again itself.
    EXPECT_TRUE(files.faultFired());
    const std::vector<OpenRecorder::Open> retried = recorder.opensOf(converted);
    ASSERT_EQ(retried.size(), 3u);
    EXPECT_EQ(retried[0].thread, std::this_thread::get_id());
    EXPECT_NE(retried[1].thread, std::this_thread::get_id());
    EXPECT_EQ(retried[2].thread, std::this_thread::get_id());

    // One thread converts nothing ahead and reads each source once.
    const Outcome single = build(1, {}, &files);
    ASSERT_EQ(single.result.outcome, BuildOutcome::Succeeded) << single.result.message;
    EXPECT_TRUE(single.image == before.image) << "the image differs";
    for (size_t i = 0; i < sources.size(); ++i)
        EXPECT_EQ(recorder.opensOf(sources[i]).size(), sources[i] == converted ? 4u : converts[i] ? 3u : 2u)
            << sources[i];
}

// A picture much larger than the rest of the list would keep the build
// waiting at its end: its decode may use every core, the others one each,
// and the image is that of one thread. A list of that picture alone has no
// workers: the run converts it itself, on every core, weighing nothing first.
TEST_F(BuildAheadTest, APictureHoldingMostOfTheListMayDecodeOnEveryCore) {
    const std::string huge = dir_.file("huge.jpg");
    test::writeJpegFixture(huge, 1900, 1100, 95, 5, 0, true);
    list_.clearAll();
    list_.addSelectedFiles({dir_.file("p1.png"), huge, dir_.file("p2.jpg")},
                           FACTORY_SETTINGS);
    ASSERT_EQ(list_.rowCount(), 3);
    const Outcome single = build(1);
    ASSERT_EQ(single.result.outcome, BuildOutcome::Succeeded) << single.result.message;

    const unsigned cores = threadsAlone(4);  // no more than the machine has
    std::mutex mutex;
    std::map<std::string, std::vector<unsigned>> threads;  // what each conversion was given
    const auto recordThreads = [&](BuildOptions& options) {
        options.rowConversion = [&](std::vector<uint8_t>& bytes, const PictureSettings& settings,
                                    const std::string& name, unsigned given,
                                    std::vector<uint8_t>& stream, std::string& error) {
            {
                std::lock_guard lock(mutex);
                threads[name].push_back(given);
            }
            return convertRowToJpeg(bytes, settings, name, given, stream, error);
        };
    };
    test::FakeFileSystem files;
    OpenRecorder recorder(files);
    const Outcome parallel = build(4, {}, &files, recordThreads);
    ASSERT_EQ(parallel.result.outcome, BuildOutcome::Succeeded) << parallel.result.message;
    EXPECT_TRUE(parallel.image == single.image) << "the image differs";
    for (int row = 0; row < list_.rowCount(); ++row) {
        const std::string& path = list_.row(row).path;
        const std::vector<OpenRecorder::Open> opens = recorder.opensOf(path);
        if (list_.row(row).status == STATUS_OK) {
            EXPECT_EQ(opens.size(), 1u) << path;
            continue;
        }
        // A row to convert is weighed first, then converted on a worker
        // with its share of the cores.
        ASSERT_EQ(opens.size(), 2u) << path;
        EXPECT_NE(opens.back().thread, std::this_thread::get_id()) << path;
        EXPECT_EQ(threads[path], std::vector<unsigned>{path == huge ? cores : 1u}) << path;
    }

    list_.clearAll();
    list_.addSelectedFiles({huge}, FACTORY_SETTINGS);
    const Outcome alone = build(1);
    threads.clear();
    test::FakeFileSystem once;
    OpenRecorder onceRecorder(once);
    const Outcome one = build(4, {}, &once, recordThreads);
    ASSERT_EQ(one.result.outcome, BuildOutcome::Succeeded) << one.result.message;
    EXPECT_TRUE(one.image == alone.image) << "the image differs";
    const std::vector<OpenRecorder::Open> opens = onceRecorder.opensOf(huge);
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].thread, std::this_thread::get_id());
    EXPECT_EQ(threads[huge], std::vector<unsigned>{cores});
}

// Files replaced, after they were listed, by small files whose headers
// declare large pictures, built at 8 jobs under a small budget: the rows in
// work never hold more than the budget together, each weighed by its header,
// rows that fit together are in work together, and the streams come in row
// order.
TEST_F(BuildAheadTest, TheRowsInWorkHoldAtMostTheBudget) {
    const uint32_t sides[] = {1000, 2000, 500, 3000, 1500, 800, 2500, 1200, 600, 2200, 900, 1800};
    std::vector<std::string> paths;
    for (size_t i = 0; i < std::size(sides); ++i) {
        paths.push_back(dir_.file("large" + std::to_string(i) + ".png"));
        test::writePngFixture(paths.back(), 300, 200, int(i));
    }
    // Converted whole (no shrink from decoded rows), as the batch test of
    // the command line's budget does.
    PictureSettings point = FACTORY_SETTINGS;
    point.resampleMethod = RESAMPLE_POINT;
    list_.clearAll();
    list_.addSelectedFiles(paths, point);
    ASSERT_EQ(list_.rowCount(), int(paths.size()));
    std::map<std::string, uintmax_t> weight;
    uintmax_t largest = 0;
    for (size_t i = 0; i < paths.size(); ++i) {
        // A PNG header alone is all the estimate reads.
        std::vector<uint8_t> header = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n',
                                       0, 0, 0, 13, 'I', 'H', 'D', 'R'};
        for (int twice = 0; twice < 2; ++twice)
            for (int shift = 24; shift >= 0; shift -= 8) header.push_back(uint8_t(sides[i] >> shift));
        header.insert(header.end(), {8, 2, 0, 0, 0, 0, 0, 0, 0});
        test::writeFile(paths[i], header);
        ASSERT_EQ(list_.row(int(i)).status, STATUS_PROCESS);
        weight[paths[i]] = memoryInWork(estimatedDecode(paths[i]).memory, point, true);
        EXPECT_GE(weight[paths[i]], uintmax_t(sides[i]) * sides[i] * 7);
        largest = std::max(largest, weight[paths[i]]);
    }
    // The largest fits, with room for one of 1500 x 1500 beside it; all
    // twelve would hold 4.5 times that.
    const uintmax_t budget = largest + weight[paths[4]];
    std::mutex mutex;
    uintmax_t inWork = 0, mostInWork = 0;
    int rowsInWork = 0, mostRowsInWork = 0;
    const Outcome built = build(8, {}, nullptr, [&](BuildOptions& options) {
        options.memoryBudget = budget;
        options.rowConversion = [&](std::vector<uint8_t>&, const PictureSettings&,
                                    const std::string& name, unsigned,
                                    std::vector<uint8_t>& stream, std::string&) {
            {
                std::lock_guard lock(mutex);
                inWork += weight.at(name);
                mostInWork = std::max(mostInWork, inWork);
                mostRowsInWork = std::max(mostRowsInWork, ++rowsInWork);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
            {
                std::lock_guard lock(mutex);
                inWork -= weight.at(name);
                --rowsInWork;
            }
            stream.assign(name.begin(), name.end());
            return true;
        };
    });
    ASSERT_EQ(built.result.outcome, BuildOutcome::Succeeded) << built.result.message;
    EXPECT_LE(mostInWork, budget);
    EXPECT_GE(mostRowsInWork, 2) << "rows that fit together were not in work together";
    ASSERT_EQ(built.result.table.count(), paths.size());
    size_t at = 0;
    for (const std::string& path : paths) {
        const auto found = std::search(built.image.begin() + ptrdiff_t(at), built.image.end(),
                                       path.begin(), path.end());
        ASSERT_NE(found, built.image.end()) << path << " is not in its place";
        at = size_t(found - built.image.begin()) + path.size();
    }
}

}  // namespace
}  // namespace picarta
