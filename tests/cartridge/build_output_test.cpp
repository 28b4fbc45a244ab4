// What the build run does with its output and for its front end, the
// window's and the command line's alike: an output that is one of the
// pictures or no regular file is refused before any work, a link is written
// through, a replaced image keeps its permission bits, a stop leaves nothing,
// an image can go to a stream, and each stream made and written is told.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <map>
#include <string>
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

using Contents = test::FolderContents;
using test::contentsOf;

// A front end that stops the run at the chosen call, and records the
// streams made and written.
class StoppingFrontEnd : public FakeFrontEnd {
public:
    using FakeFrontEnd::FakeFrontEnd;
    bool stopRequested() override { return ++asked > stopAfter; }
    void streamMade(int row, int rowCount, bool copied, uint64_t bytes) override {
        made.push_back(std::to_string(row) + "/" + std::to_string(rowCount) +
                       (copied ? " copied " : " converted ") + std::to_string(bytes));
    }
    void streamWritten(int row, int rowCount) override {
        written.push_back(std::to_string(row) + "/" + std::to_string(rowCount));
    }
    int stopAfter = 1 << 30;
    int asked = 0;
    std::vector<std::string> made, written;
};

class BuildOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(src_);
        fs::create_directory(out_);
        ok_ = src("ok-240x160.jpg");
        test::writeJpegFixture(ok_, 240, 160, 90, 1);
        // Padded, so that copying it takes several pieces of the buffer.
        big_ = src("big-240x160.jpg");
        test::writeJpegFixture(big_, 240, 160, 90, 2, 700000);
        png_ = src("wide.png");
        test::writePngFixture(png_, 300, 120, 3);
        list_.addSelectedFiles({ok_, png_, big_}, FACTORY_SETTINGS);
        ASSERT_EQ(list_.rowCount(), 3);
        test::writeFile(viewer_, test::viewerStandIn(2000));
        options_.viewerPath = viewer_;
        frontEnd_.output = image_;
    }
    std::string src(const std::string& name) { return (src_ / name).string(); }
    BuildResult build() { return runBuild(list_, frontEnd_, busy_, options_); }
    // The image of the same list built where nothing is in the way.
    std::vector<uint8_t> reference() {
        const fs::path folder = dir_.path() / "reference";
        fs::create_directories(folder);
        FakeFrontEnd other(busy_);
        other.output = (folder / "show.gba").string();
        BuildOptions options;
        options.viewerPath = viewer_;
        EXPECT_EQ(runBuild(list_, other, busy_, options).outcome, BuildOutcome::Succeeded);
        return test::readFile((folder / "show.gba").string());
    }

    test::ScratchDir dir_;
    fs::path src_ = dir_.path() / "src";
    fs::path out_ = dir_.path() / "out";
    std::string image_ = (out_ / "show.gba").string();
    std::string viewer_ = (src_ / "main.bin").string();
    std::string ok_, big_, png_;
    PictureList list_;
    bool busy_ = false;
    StoppingFrontEnd frontEnd_{busy_};
    BuildOptions options_;
};

TEST_F(BuildOutputTest, AnOutputThatIsAnInputIsRefusedBeforeAnyWork) {
    fs::create_hard_link(png_, (out_ / "linked.png"));
    struct Case {
        std::string output;
        std::string message;
    } cases[] = {
        {ok_, ok_ + ": is the same file as the picture " + ok_},
        {(out_ / "linked.png").string(),
         (out_ / "linked.png").string() + ": is the same file as the picture " + png_},
        {viewer_, viewer_ + ": is the same file as the viewer program " + viewer_},
        {src_.string(), src_.string() + ": is a folder"},
    };
    const Contents sources = contentsOf(src_);
    const Contents outputs = contentsOf(out_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        frontEnd_.output = c.output;
        frontEnd_.log.clear();
        frontEnd_.messages.clear();
        const BuildResult result = build();
        EXPECT_EQ(result.outcome, BuildOutcome::Failed);
        EXPECT_EQ(result.message, c.message);
        // Before the first row: asked for the name, then the message.
        EXPECT_EQ(frontEnd_.log, (std::vector<std::string>{"ask", "message " + c.message}));
        EXPECT_EQ(contentsOf(src_), sources);
        EXPECT_EQ(contentsOf(out_), outputs);
        EXPECT_FALSE(busy_);
    }
}

#ifndef _WIN32
TEST_F(BuildOutputTest, AReplacedImageKeepsItsPermissionsAndANewOneTakesTheUsualOnes) {
    const std::vector<uint8_t> expected = reference();
    for (unsigned mode : {0600u, 0640u, 0444u, 0664u}) {
        SCOPED_TRACE(mode);
        test::writeFile(image_, "an earlier image");
        ASSERT_EQ(::chmod(image_.c_str(), mode), 0);
        ASSERT_EQ(build().outcome, BuildOutcome::Succeeded);
        struct stat info {};
        ASSERT_EQ(::stat(image_.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, mode);
        EXPECT_EQ(test::readFile(image_), expected);
    }
    fs::remove(image_);
    const mode_t mask = ::umask(027);
    ASSERT_EQ(build().outcome, BuildOutcome::Succeeded);
    ::umask(mask);
    struct stat info {};
    ASSERT_EQ(::stat(image_.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// The image replaces the file the link names, beside it, and the link stays.
TEST_F(BuildOutputTest, ALinkIsWrittenThrough) {
    const std::vector<uint8_t> expected = reference();
    const fs::path elsewhere = dir_.path() / "elsewhere";
    fs::create_directory(elsewhere);
    test::writeFile((elsewhere / "real.gba").string(), "the image the link names");
    ASSERT_EQ(::chmod((elsewhere / "real.gba").c_str(), 0600), 0);
    fs::create_symlink("../elsewhere/real.gba", image_);
    ASSERT_EQ(build().outcome, BuildOutcome::Succeeded);
    EXPECT_TRUE(fs::is_symlink(image_));
    EXPECT_EQ(fs::read_symlink(image_), "../elsewhere/real.gba");
    EXPECT_EQ(test::readFile((elsewhere / "real.gba").string()), expected);
    EXPECT_EQ(fs::status(elsewhere / "real.gba").permissions() & fs::perms::all, fs::perms(0600));
    // The temporary files were made and removed beside the target.
    EXPECT_EQ(contentsOf(out_).size(), 1u);
    EXPECT_EQ(contentsOf(elsewhere).size(), 1u);

    // A link to nothing yet: the file is made where it points.
    fs::remove(image_);
    fs::create_symlink("../elsewhere/new.gba", image_);
    ASSERT_EQ(build().outcome, BuildOutcome::Succeeded);
    EXPECT_TRUE(fs::is_symlink(image_));
    EXPECT_EQ(test::readFile((elsewhere / "new.gba").string()), expected);
}
#endif

// A stop asked for at any step of either pass ends the run with nothing
// written and nothing left, the earlier image untouched and no message.
TEST_F(BuildOutputTest, AStopAtAnyStepLeavesNothingBehind) {
    test::writeFile(image_, "the user's previous image");
    const Contents before = contentsOf(out_);
    frontEnd_.stopAfter = 1 << 30;
    ASSERT_EQ(build().outcome, BuildOutcome::Succeeded);
    const int steps = frontEnd_.asked;
    // Rows, pieces of the big copy, streams of the image, pieces of the big
    // stream and the last look before the rename.
    ASSERT_GT(steps, 10);
    const std::vector<uint8_t> expected = test::readFile(image_);
    for (int stopAt = 0; stopAt < steps; ++stopAt) {
        SCOPED_TRACE("stopped at step " + std::to_string(stopAt));
        test::writeFile(image_, "the user's previous image");
        frontEnd_.stopAfter = stopAt;
        frontEnd_.asked = 0;
        frontEnd_.messages.clear();
        const BuildResult result = build();
        EXPECT_EQ(result.outcome, BuildOutcome::Stopped);
        EXPECT_TRUE(frontEnd_.messages.empty());
        EXPECT_EQ(contentsOf(out_), before);
        EXPECT_FALSE(busy_);
    }
    frontEnd_.stopAfter = 1 << 30;
    ASSERT_EQ(build().outcome, BuildOutcome::Succeeded);
    EXPECT_EQ(test::readFile(image_), expected);
}

TEST_F(BuildOutputTest, EachStreamMadeAndWrittenIsTold) {
    const BuildResult result = build();
    ASSERT_EQ(result.outcome, BuildOutcome::Succeeded);
    const PictureTable& table = result.table;
    const uint64_t converted = table.word(2) - table.word(1);
    EXPECT_EQ(frontEnd_.made, (std::vector<std::string>{
                                  "0/3 copied " + std::to_string(fs::file_size(ok_)),
                                  "1/3 converted " + std::to_string(converted),
                                  "2/3 copied " + std::to_string(fs::file_size(big_)),
                              }));
    EXPECT_EQ(frontEnd_.written, (std::vector<std::string>{"0/3", "1/3", "2/3"}));
}

TEST_F(BuildOutputTest, AnImageForAStreamIsTheSameImageAndLeavesNothing) {
    const std::vector<uint8_t> expected = reference();
    const fs::path work = dir_.path() / "work";
    fs::create_directory(work);
    std::vector<uint8_t> sent;
    int pieces = 0;
    options_.imageStream = ImageStream{"standard output", (work / "").string(),
                                       [&](std::span<const uint8_t> bytes, std::string&) {
                                           sent.insert(sent.end(), bytes.begin(), bytes.end());
                                           ++pieces;
                                           return true;
                                       }};
    frontEnd_.output.reset();  // not asked for
    const BuildResult result = build();
    ASSERT_EQ(result.outcome, BuildOutcome::Succeeded) << result.message;
    EXPECT_EQ(result.imagePath, "standard output");
    EXPECT_EQ(sent, expected);
    EXPECT_GT(pieces, 1);
    EXPECT_TRUE(fs::is_empty(work));
    EXPECT_TRUE(fs::is_empty(out_));

    // A stream that stops taking bytes fails the run, which leaves nothing.
    sent.clear();
    options_.imageStream->write = [&](std::span<const uint8_t>, std::string& error) {
        error = "standard output: could not be written (Broken pipe)";
        return false;
    };
    const BuildResult broken = build();
    EXPECT_EQ(broken.outcome, BuildOutcome::Failed);
    EXPECT_EQ(broken.message, "standard output: could not be written (Broken pipe)");
    EXPECT_TRUE(fs::is_empty(work));
}

TEST_F(BuildOutputTest, AHookBeforeWritingCanStopTheRun) {
    test::writeFile(image_, "the user's previous image");
    const Contents before = contentsOf(out_);
    uint64_t seenBytes = 0;
    uint32_t seenCount = 0;
    options_.beforeWriting = [&](const PictureTable& table, uint64_t imageBytes, std::string& error) {
        seenBytes = imageBytes;
        seenCount = table.count();
        error = "no image today";
        return false;
    };
    const BuildResult refused = build();
    EXPECT_EQ(refused.outcome, BuildOutcome::Failed);
    EXPECT_EQ(refused.message, "no image today");
    EXPECT_EQ(contentsOf(out_), before);
    EXPECT_EQ(seenCount, 3u);

    options_.beforeWriting = [&](const PictureTable&, uint64_t, std::string&) { return true; };
    ASSERT_EQ(build().outcome, BuildOutcome::Succeeded);
    EXPECT_EQ(fs::file_size(image_), seenBytes);
}

}  // namespace
}  // namespace picarta
