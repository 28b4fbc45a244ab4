// The build run with rows converted ahead on workers: the same calls to the
// front end, the same image and the same failures as one thread.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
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

// The real file system, safe to call from the workers, with some files moved
// elsewhere: a run finds them only if it reads them through here. Records
// which thread opened which file, and can fail the first read of one file.
class MovedFilesFileSystem : public FileSystem {
public:
    struct Open {
        std::string path;
        std::thread::id thread;
    };

    void move(const std::string& path, const std::string& to) { moved_[path] = to; }
    // The first read of `path` on a thread other than the caller's fails.
    void failFirstWorkerReadOf(const std::string& path) {
        failRead_ = path;
        caller_ = std::this_thread::get_id();
    }
    std::vector<Open> opensOf(const std::string& path) {
        std::lock_guard lock(mutex_);
        std::vector<Open> found;
        for (const Open& open : opens_)
            if (open.path == path) found.push_back(open);
        return found;
    }

    std::unique_ptr<ReadableFile> openRead(const std::string& path, std::string& error) override {
        {
            std::lock_guard lock(mutex_);
            opens_.push_back({path, std::this_thread::get_id()});
        }
        std::unique_ptr<ReadableFile> file = real_.openRead(real(path), error);
        if (!file) return nullptr;
        return std::make_unique<Reader>(*this, path, std::move(file));
    }
    std::unique_ptr<WritableFile> createNew(const std::string& path, bool& exists,
                                            std::string& error) override {
        return real_.createNew(real(path), exists, error);
    }
    bool remove(const std::string& path, std::string& error) override {
        return real_.remove(real(path), error);
    }
    bool rename(const std::string& from, const std::string& to, std::string& error) override {
        return real_.rename(real(from), real(to), error);
    }
    bool length(const std::string& path, uint64_t& bytes, std::string& error) override {
        return real_.length(real(path), bytes, error);
    }
    bool examine(const std::string& path, FileFacts& facts, std::string& error) override {
        return real_.examine(real(path), facts, error);
    }
    bool readLink(const std::string& path, bool& isLink, std::string& target,
                  std::string& error) override {
        return real_.readLink(real(path), isLink, target, error);
    }
    bool setPermissions(const std::string& path, uint32_t permissions, std::string& error) override {
        return real_.setPermissions(real(path), permissions, error);
    }

private:
    class Reader : public ReadableFile {
    public:
        Reader(MovedFilesFileSystem& fs, std::string path, std::unique_ptr<ReadableFile> file)
            : fs_(fs), path_(std::move(path)), file_(std::move(file)) {}
        bool read(std::span<uint8_t> buffer, size_t& got, std::string& error) override {
            got = 0;
            if (fs_.readFails(path_)) {
                error = "Input/output error";
                return false;
            }
            return file_->read(buffer, got, error);
        }
        bool length(uint64_t& bytes, std::string& error) override {
            return file_->length(bytes, error);
        }
        bool close(std::string& error) override { return file_->close(error); }

    private:
        MovedFilesFileSystem& fs_;
        std::string path_;
        std::unique_ptr<ReadableFile> file_;
    };

    // The map is filled before the run and only read during it.
    std::string real(const std::string& path) const {
        auto found = moved_.find(path);
        return found == moved_.end() ? path : found->second;
    }
    bool readFails(const std::string& path) {
        std::lock_guard lock(mutex_);
        if (path != failRead_ || std::this_thread::get_id() == caller_) return false;
        failRead_.clear();
        return true;
    }

    FileSystem& real_ = realFileSystem();
    std::map<std::string, std::string> moved_;
    std::mutex mutex_;
    std::vector<Open> opens_;
    std::string failRead_;
    std::thread::id caller_;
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
                  FileSystem* fileSystem = nullptr) {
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
    MovedFilesFileSystem files;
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
    files.failFirstWorkerReadOf(converted);

    const Outcome parallel = build(4, {}, &files);
    ASSERT_EQ(parallel.result.outcome, BuildOutcome::Succeeded) << parallel.result.message;
    EXPECT_EQ(parallel.log, before.log);
    EXPECT_TRUE(parallel.image == before.image) << "the image differs";
    size_t onWorkers = 0;
    for (size_t i = 0; i < sources.size(); ++i) {
        const std::vector<MovedFilesFileSystem::Open> opens = files.opensOf(sources[i]);
        EXPECT_EQ(opens.size(), sources[i] == converted ? 3u : converts[i] ? 2u : 1u) << sources[i];
        for (const auto& open : opens) onWorkers += open.thread != std::this_thread::get_id();
    }
    EXPECT_GT(onWorkers, 0u);
    // Weighed by the run, then the worker's read failed; the run read the
    // file again itself.
    const std::vector<MovedFilesFileSystem::Open> retried = files.opensOf(converted);
    ASSERT_EQ(retried.size(), 3u);
    EXPECT_EQ(retried[0].thread, std::this_thread::get_id());
    EXPECT_NE(retried[1].thread, std::this_thread::get_id());
    EXPECT_EQ(retried[2].thread, std::this_thread::get_id());

    // One thread converts nothing ahead and reads each source once.
    const Outcome single = build(1, {}, &files);
    ASSERT_EQ(single.result.outcome, BuildOutcome::Succeeded) << single.result.message;
    EXPECT_TRUE(single.image == before.image) << "the image differs";
    for (size_t i = 0; i < sources.size(); ++i)
        EXPECT_EQ(files.opensOf(sources[i]).size(), sources[i] == converted ? 4u : converts[i] ? 3u : 2u)
            << sources[i];
}

// A picture much larger than the rest of the list, whose decode may use
// every core, and a list of that picture alone, which the run converts
// itself: the image is that of one thread.
TEST_F(BuildAheadTest, ALargePictureGivesTheImageOfOneThread) {
    const std::string huge = dir_.file("huge.jpg");
    test::writeJpegFixture(huge, 1900, 1100, 95, 5, 0, true);
    list_.clearAll();
    list_.addSelectedFiles({dir_.file("p1.png"), huge, dir_.file("p2.jpg")},
                           FACTORY_SETTINGS);
    ASSERT_EQ(list_.rowCount(), 3);
    const Outcome single = build(1);
    ASSERT_EQ(single.result.outcome, BuildOutcome::Succeeded) << single.result.message;

    MovedFilesFileSystem files;
    const Outcome parallel = build(4, {}, &files);
    ASSERT_EQ(parallel.result.outcome, BuildOutcome::Succeeded) << parallel.result.message;
    EXPECT_TRUE(parallel.image == single.image) << "the image differs";
    for (int row = 0; row < list_.rowCount(); ++row) {
        const std::string& path = list_.row(row).path;
        const std::vector<MovedFilesFileSystem::Open> opens = files.opensOf(path);
        // A row to convert is weighed first, then decoded on a worker.
        ASSERT_EQ(opens.size(), list_.row(row).status != STATUS_OK ? 2u : 1u) << path;
        if (list_.row(row).status != STATUS_OK) {
            EXPECT_NE(opens.back().thread, std::this_thread::get_id()) << path;
        }
    }

    // A list of one picture has no workers: the run converts it itself,
    // weighing nothing first.
    list_.clearAll();
    list_.addSelectedFiles({huge}, FACTORY_SETTINGS);
    const Outcome alone = build(1);
    MovedFilesFileSystem once;
    const Outcome one = build(4, {}, &once);
    ASSERT_EQ(one.result.outcome, BuildOutcome::Succeeded) << one.result.message;
    EXPECT_TRUE(one.image == alone.image) << "the image differs";
    const std::vector<MovedFilesFileSystem::Open> opens = once.opensOf(huge);
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].thread, std::this_thread::get_id());
}

}  // namespace
}  // namespace picarta
