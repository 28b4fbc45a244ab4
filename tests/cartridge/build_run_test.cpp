/*
 * Runs the whole build over small pictures in a scratch folder and checks the resulting image byte
 * by byte, along with the calls the run makes to its front end. A test adds rows to the shared
 * list, may change settings, files or the fake file system, then calls runBuild through the
 * fixture with the shared busy flag and options. Converted rows are compared with a conversion
 * made separately from the same path and settings, copied rows with their source file. Tests of
 * failures put an earlier image at the output path and snapshot the folder around the run, so that
 * a leftover or a touched file shows up as a difference.
 */
#include "build_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "build_fakes.h"
#include "expected_conversion.h"
#include "picture.h"
#include "picture_limits.h"
#include "picture_fixtures.h"
#include "picture_list.h"
#include "test_support.h"
#include "viewer_check.h"

namespace picarta {
namespace {

namespace fs = std::filesystem;
using test::expectedConversion;
using test::FakeFrontEnd;
using test::FakeFileSystem;
using test::FileFault;
using test::FileOp;
using test::streamsOf;
using test::wordAt;

using Snapshot = std::map<std::string, std::vector<uint8_t>>;

// Every file of a folder by name, with its bytes ("<folder>" for folders).
Snapshot snapshot(const fs::path& folder) {
    // The map sorts by name, while directory_iterator promises no order. Two snapshots of the same
    // folder therefore compare equal however it was walked.
    Snapshot files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        // Subfolders are not entered. A folder is stored as three marker bytes, so its coming or
        // going is noticed but a change inside it is not.
        files[name] = entry.is_directory() ? std::vector<uint8_t>{'<', 'd', '>'}
                                           : test::readFile(entry.path().string());
    }
    return files;
}

// Names come out in the map's byte order, in which capitals sort before small letters. Expected
// lists have to be written in that order.
std::vector<std::string> names(const Snapshot& files) {
    std::vector<std::string> result;
    for (const auto& [name, bytes] : files) result.push_back(name);
    return result;
}

// Shared setting of the build tests: sources and viewer program in one folder, output in another,
// so either can be snapshotted alone. The list starts empty and each test adds the rows it needs.
// Members are initialized in the order they are declared, and several use earlier ones (src_ and
// out_ need dir_, image_ needs out_), so they must not be reordered.
class BuildRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(src_);
        fs::create_directory(out_);
        okBig_ = jpeg("ok-240x160.jpg", 240, 160, 1);
        okSmall_ = jpeg("ok-16x16.jpg", 16, 16, 2);
        portraitPng_ = src("portrait.png");
        test::writePngFixture(portraitPng_, 100, 200, 3);
        oddJpeg_ = jpeg("odd-232x160.jpg", 232, 160, 4);
        viewer_ = src("main.bin");
        viewerBytes_ = test::viewerStandIn(1000, 13);
        test::writeFile(viewer_, viewerBytes_);
        // Makes sure that the generated fixture can be decoded at all. If it can't, the ASSERT
        // ends the test here instead of letting it fail later in a build for a reason that has
        // nothing to do with the build.
        Picture probe;
        ASSERT_TRUE(probe.Load(okSmall_, 0)) << probe.lastError();
        fileSystem_ = std::make_unique<FakeFileSystem>();
        options_.viewerPath = viewer_;
        // The options hold a plain pointer while fileSystem_ owns the object. A test that puts a
        // new fake in fileSystem_ must set this pointer again before it builds.
        options_.fileSystem = fileSystem_.get();
        frontEnd_.output = image_;
    }

    std::string src(const std::string& name) { return (src_ / name).string(); }
    std::string jpeg(const std::string& name, int width, int height, int seed) {
        std::string path = src(name);
        test::writeJpegFixture(path, width, height, 90, seed);
        return path;
    }
    // Also checks that each path became a row, since the tests address rows by index. A failed
    // ASSERT leaves only this helper, not the calling test, which then goes on with fewer rows.
    void add(const std::vector<std::string>& paths, PictureSettings defaults = FACTORY_SETTINGS) {
        size_t before = size_t(list_.rowCount());
        list_.addSelectedFiles(paths, defaults);
        ASSERT_EQ(size_t(list_.rowCount()), before + paths.size());
    }
    BuildResult build() { return runBuild(list_, frontEnd_, busy_, options_); }

    test::ScratchDir dir_;
    fs::path src_ = dir_.path() / "src";
    fs::path out_ = dir_.path() / "out";
    std::string image_ = (out_ / "show.gba").string();
    std::string okBig_, okSmall_, portraitPng_, oddJpeg_, viewer_;
    std::vector<uint8_t> viewerBytes_;
    PictureList list_;
    bool busy_ = false;
    // Bound to busy_ by reference, so that it samples the same flag that runBuild sets and clears.
    // busy_ has to be declared before it.
    FakeFrontEnd frontEnd_{busy_};
    std::unique_ptr<FakeFileSystem> fileSystem_;
    BuildOptions options_;
};

// Two separate refusals: first an empty list with busy clear, then a filled list with busy set.
// The empty log shows that in neither case was even the output name asked for.
TEST_F(BuildRunTest, GuardDoesNothingWhenBusyOrEmpty) {
    BuildResult empty = build();
    EXPECT_EQ(empty.outcome, BuildOutcome::NotRun);
    add({okSmall_});
    busy_ = true;
    BuildResult whileBusy = build();
    EXPECT_EQ(whileBusy.outcome, BuildOutcome::NotRun);
    EXPECT_TRUE(busy_) << "the operation holding busy keeps it";
    EXPECT_TRUE(frontEnd_.log.empty());
    EXPECT_TRUE(fs::is_empty(out_));
}

TEST_F(BuildRunTest, CancelChangesNothingAndTheNextBuildWorks) {
    add({okSmall_, portraitPng_});
    // With no output set, askOutputPath returns nullopt, which is how the user's cancel reaches
    // the run. The log must then end at "ask", with no events run and no status text changed.
    frontEnd_.output.reset();
    Snapshot before = snapshot(src_);
    BuildResult cancelled = build();
    EXPECT_EQ(cancelled.outcome, BuildOutcome::Cancelled);
    EXPECT_EQ(frontEnd_.log, (std::vector<std::string>{"ask"}));
    EXPECT_FALSE(busy_);
    EXPECT_EQ(frontEnd_.status, "Ready.   0 pictures processed");
    EXPECT_TRUE(fs::is_empty(out_));
    EXPECT_EQ(snapshot(src_), before);
    EXPECT_EQ(list_.rowCount(), 2);

    frontEnd_.output = image_;
    EXPECT_EQ(build().outcome, BuildOutcome::Succeeded);
    EXPECT_EQ(names(snapshot(out_)), (std::vector<std::string>{"show.gba"}));
}

// The percentage is the number of rows already finished over the row count, cut to a whole number:
// with three rows, 0/3, 1/3 and 2/3 give 0, 33 and 66. Pending events run before each row's status
// text, which is what lets a handler act before that row is reached.
TEST_F(BuildRunTest, StatusTextsMessagesAndBusyInOrder) {
    add({okBig_, okSmall_, portraitPng_});
    BuildResult result = build();
    ASSERT_EQ(result.outcome, BuildOutcome::Succeeded) << result.message;
    std::vector<std::string> expected = {
        "ask",
        "events",
        "status Building GBA Rom [0%].  Processing file: " + okBig_,
        "events",
        "status Building GBA Rom [33%].  Processing file: " + okSmall_,
        "events",
        "status Building GBA Rom [66%].  Processing file: " + portraitPng_,
        "status Finalizing Rom...",
        "message GBA rom successfully created!",
        "status Ready.   3 pictures processed",
    };
    EXPECT_EQ(frontEnd_.log, expected);
    // busy is held through the passes and cleared before the message.
    std::vector<bool> busyAt = {true, true, true, true, true, true, true, false, false};
    // Nine samples for ten log entries, because "ask" takes none. The seven true values cover
    // three pairs of events and status plus "Finalizing Rom..."; the two false ones are the
    // success message and the closing status.
    EXPECT_EQ(frontEnd_.busyAt, busyAt);
    EXPECT_FALSE(busy_);
    EXPECT_EQ(result.imagePath, image_);
    EXPECT_EQ(result.imageBytes, fs::file_size(image_));
    EXPECT_EQ(result.table.count(), 3u);
}

TEST_F(BuildRunTest, ImageHoldsViewerTableAndStreams) {
    // "OK!" rows are copied byte for byte whatever their settings say.
    add({okBig_, portraitPng_, okSmall_, oddJpeg_});
    // Row 0 is an "OK!" row. Turning it and changing its gamma and quality must alter neither its
    // status nor its bytes on the cartridge, while the same kind of changes to row 3 have to show
    // in its converted stream.
    list_.setCurrentRow(0);
    list_.toggleCurrentRotate();
    list_.setCurrentGamma(20);
    list_.setCurrentQuality(5);
    list_.setCurrentRow(3);
    list_.setCurrentResizeType(RESIZE_FIT);
    list_.setCurrentResampleMethod(RESAMPLE_BICUBIC);
    list_.setCurrentQuality(60);
    list_.setCurrentGamma(8);
    ASSERT_EQ(list_.row(0).status, "OK!");
    ASSERT_EQ(list_.row(1).status, "Process it");
    ASSERT_EQ(list_.row(3).status, "Process it");

    ASSERT_EQ(build().outcome, BuildOutcome::Succeeded);
    std::vector<uint8_t> image = test::readFile(image_);
    ASSERT_GE(image.size(), 0x9000u);
    EXPECT_TRUE(std::equal(viewerBytes_.begin(), viewerBytes_.end(), image.begin()));
    // Counting zeros and expecting the full length of the gap proves that each byte from the end
    // of the viewer program up to the table at 0x8000 is zero.
    EXPECT_EQ(std::count(image.begin() + long(viewerBytes_.size()), image.begin() + 0x8000, 0),
              long(0x8000 - viewerBytes_.size()));
    // Offsets count from the start of the table, not of the image: 0x1000 here means that the
    // first stream lies at 0x8000 + 0x1000 = 0x9000. The table is 1024 words long and its last
    // word, at 0x8FFC, holds the number of pictures.
    EXPECT_EQ(wordAt(image, 0x8000), 0x1000u);
    EXPECT_EQ(wordAt(image, 0x8FFC), 4u);
    // Four pictures fill words 0 to 3 and the count sits in word 1023, so the words between, 4 to
    // 1022, must be zero.
    for (size_t k = 4; k < 1023; ++k) ASSERT_EQ(wordAt(image, 0x8000 + 4 * k), 0u) << k;

    std::vector<std::vector<uint8_t>> streams = streamsOf(image);
    ASSERT_EQ(streams.size(), 4u);
    EXPECT_EQ(streams[0], test::readFile(okBig_));
    EXPECT_EQ(streams[2], test::readFile(okSmall_));
    std::string scratch = (dir_.path() / "expected.jpg").string();
    EXPECT_EQ(streams[1], expectedConversion(portraitPng_, list_.row(1).settings, scratch));
    EXPECT_EQ(streams[3], expectedConversion(oddJpeg_, list_.row(3).settings, scratch));

    // The converted streams decode as screen-sized pictures.
    Picture turned, fitted;
    ASSERT_TRUE(turned.LoadFromMemory(streams[1], 3)) << turned.lastError();
    // Turned, the picture is 200 x 100. Covering 240 x 160 needs the larger of 240/200 = 1.2 and
    // 160/100 = 1.6, which gives 320 x 160, of which 240 columns are kept.
    EXPECT_EQ(turned.GetWidth(), 240u);  // 100 x 200 turned, filled and cropped
    EXPECT_EQ(turned.GetHeight(), 160u);
    ASSERT_TRUE(fitted.LoadFromMemory(streams[3], 3)) << fitted.lastError();
    // A fitted picture keeps its proportions and may be smaller than the screen on one side, so
    // only the upper bounds are checked.
    EXPECT_LE(fitted.GetWidth(), 240u);
    EXPECT_LE(fitted.GetHeight(), 160u);
    // Only the image is left in the output folder.
    EXPECT_EQ(names(snapshot(out_)), (std::vector<std::string>{"show.gba"}));
}

// A JPEG of a size that may be copied goes onto the cartridge as it is only
// when the viewer shows it so; the others are converted like any picture,
// and every stream on the cartridge is one the viewer shows.
TEST_F(BuildRunTest, JpegsTheViewerCannotShowAreConvertedAndTheRestCopied) {
    using test::JpegCoding;
    // The same bytes serve as the one row that may be copied (row 1) and as the raw material for
    // the cut and the overrun files. All six sources are 240 x 160, so size alone can't decide
    // between copying and converting them.
    const std::vector<uint8_t> baseline = test::jpegFixtureBytes(240, 160, JpegCoding::baseline);
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> sources = {
        {"arithmetic.jpg", test::jpegFixtureBytes(240, 160, JpegCoding::arithmetic)},
        {"fit.jpg", baseline},
        {"cmyk.jpg", test::jpegFixtureBytes(240, 160, JpegCoding::cmyk)},
        {"progressive-444.jpg", test::jpegFixtureBytes(240, 160, JpegCoding::progressive444)},
        {"cut.jpg", test::cutJpeg(baseline, 60)},
        {"runs.jpg", test::jpegWithAcRunsPastTheBlock(baseline)},
    };
    std::vector<std::string> paths;
    for (const auto& [name, bytes] : sources) {
        paths.push_back(src(name));
        test::writeFile(paths.back(), bytes);
    }
    add(paths);
    // The choice already shows in the status when a row is added, before any build. Row 1 stands
    // among rows to be converted, so a mix-up of the order would be noticed as well.
    for (int row = 0; row < list_.rowCount(); ++row)
        EXPECT_EQ(list_.row(row).status, row == 1 ? "OK!" : "Process it") << paths[size_t(row)];

    ASSERT_EQ(build().outcome, BuildOutcome::Succeeded);
    std::vector<std::vector<uint8_t>> streams = streamsOf(test::readFile(image_));
    ASSERT_EQ(streams.size(), sources.size());
    EXPECT_EQ(streams[1], baseline) << "copied byte for byte";
    const std::string scratch = (dir_.path() / "expected.jpg").string();
    for (size_t row = 0; row < streams.size(); ++row) {
        SCOPED_TRACE(paths[row]);
        if (row != 1) {
            // The stream must differ from its source and also equal the separate conversion.
            // Together these rule out both a plain copy and a conversion with other settings.
            EXPECT_NE(streams[row], sources[row].second);
            EXPECT_EQ(streams[row],
                      expectedConversion(paths[row], list_.row(int(row)).settings, scratch));
        }
        std::string why;
        EXPECT_TRUE(viewerShowsUnchanged(streams[row], why)) << why;
    }
}

// Pictures that shrink are converted from their rows as they are decoded
// (JPEG, PNG) or whole (the rest, and bicubic); every row's stream is the
// imaging code's own conversion, whichever way it was made.
TEST_F(BuildRunTest, ShrunkRowsMatchTheImagingConversionEitherWay) {
    const std::string bigJpeg = jpeg("big-640x400.jpg", 640, 400, 5);
    const std::string tallPng = src("tall-300x500.png");
    test::writePngFixture(tallPng, 300, 500, 6);
    add({bigJpeg, tallPng, bigJpeg, tallPng, bigJpeg});
    // Rows 0 and 1 keep their defaults, one JPEG and one PNG. Rows 2 to 4 reuse the same two files
    // with one departure or more each, so a difference between streams of one file comes from the
    // settings alone.
    list_.setCurrentRow(2);
    list_.setCurrentResizeType(RESIZE_FIT);
    list_.setCurrentGamma(7);
    list_.setCurrentQuality(60);
    list_.setCurrentRow(3);
    list_.toggleCurrentRotate();  // portrait, turned by default: now not
    list_.setCurrentRow(4);
    list_.setCurrentResampleMethod(RESAMPLE_BICUBIC);
    ASSERT_EQ(list_.row(1).settings.rotate, 1u);

    // One job and four must give the same streams in the same row order. The second build replaces
    // the image of the first, and the expected conversion doesn't depend on the number of jobs.
    for (unsigned jobs : {1u, 4u}) {
        options_.jobs = jobs;
        ASSERT_EQ(build().outcome, BuildOutcome::Succeeded);
        std::vector<std::vector<uint8_t>> streams = streamsOf(test::readFile(image_));
        ASSERT_EQ(streams.size(), 5u);
        std::string scratch = (dir_.path() / "expected.jpg").string();
        for (int row = 0; row < 5; ++row)
            EXPECT_EQ(streams[size_t(row)],
                      expectedConversion(list_.row(row).path, list_.row(row).settings, scratch))
                << "row " << row << ", " << jobs << " jobs";
    }
}

TEST_F(BuildRunTest, SettingsChangedDuringTheRunApplyToRowsNotYetReached) {
    add({portraitPng_, portraitPng_});
    // Events run once before each row, so run 2 falls after row 0 has been reached and before row
    // 1. The count carries on from build to build, so this condition fits only the first build of
    // a test.
    frontEnd_.onEvents = [&](int run) {
        if (run == 2) {
            list_.setCurrentRow(1);
            list_.setCurrentQuality(20);
        }
    };
    ASSERT_EQ(build().outcome, BuildOutcome::Succeeded);
    std::vector<std::vector<uint8_t>> streams = streamsOf(test::readFile(image_));
    ASSERT_EQ(streams.size(), 2u);
    std::string scratch = (dir_.path() / "expected.jpg").string();
    // Both rows are the same file added with the same defaults, so row 0's settings also describe
    // row 1 as it was before the change. Only the quality needs replacing to get the second
    // expected stream.
    PictureSettings settings = list_.row(0).settings;
    EXPECT_EQ(streams[0], expectedConversion(portraitPng_, settings, scratch));
    settings.jpegQuality = 20;
    EXPECT_EQ(streams[1], expectedConversion(portraitPng_, settings, scratch));
    // Guards the test itself: if quality 20 made no difference to this picture, the two checks
    // above would pass even with the change ignored.
    EXPECT_NE(streams[0], streams[1]);
}

TEST_F(BuildRunTest, LargeCopiedSourceGoesInWhole) {
    // A 240 x 160 JPEG padded with comments past the 256000-byte buffer.
    std::string large = src("large.jpg");
    test::writeJpegFixture(large, 240, 160, 90, 7, 300000);
    add({large, okSmall_});
    ASSERT_EQ(list_.row(0).status, "OK!");
    ASSERT_GT(fs::file_size(large), 300000u);
    ASSERT_EQ(build().outcome, BuildOutcome::Succeeded);
    std::vector<uint8_t> image = test::readFile(image_);
    // The second offset is the first, 0x1000, plus the full length of the large file. A copy that
    // stopped after one buffer would give a smaller offset here and a short first stream below.
    EXPECT_EQ(wordAt(image, 0x8004), 0x1000u + fs::file_size(large));
    std::vector<std::vector<uint8_t>> streams = streamsOf(image);
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[0], test::readFile(large));
    EXPECT_EQ(streams[1], test::readFile(okSmall_));
}

// The names are the ones the run picks for its own temporary files when they are free, in the same
// folder. With all of them taken it has to find others and must not overwrite or delete the user's
// files.
TEST_F(BuildRunTest, UserFilesWithTemporaryNamesSurvive) {
    add({okSmall_, portraitPng_});
    test::writeFile((out_ / "_tmp.0").string(), "user file 0");
    test::writeFile((out_ / "_tmp.1").string(), "user file 1");
    test::writeFile((out_ / "_tmp.1.1").string(), "user file 1.1");
    test::writeFile((out_ / "_tmp.gba").string(), "user image");
    Snapshot before = snapshot(out_);
    ASSERT_EQ(build().outcome, BuildOutcome::Succeeded);
    Snapshot after = snapshot(out_);
    ASSERT_EQ(after.count("show.gba"), 1u);
    // Once the new image is taken out, equality with the earlier snapshot proves two things at
    // once: the user's files kept their bytes, and no temporary file of the run stayed behind.
    after.erase("show.gba");
    EXPECT_EQ(after, before);
    std::vector<std::vector<uint8_t>> streams = streamsOf(test::readFile(image_));
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[0], test::readFile(okSmall_));
}

TEST_F(BuildRunTest, ViewerLengthsAtTheLimit) {
    add({okSmall_});
    viewerBytes_ = test::viewerStandIn(0x8000, 0xAB);
    test::writeFile(viewer_, viewerBytes_);
    ASSERT_EQ(build().outcome, BuildOutcome::Succeeded);
    std::vector<uint8_t> image = test::readFile(image_);
    // The size has to be exact: 0x8000 for the viewer program and 0x1000 for the table, then the
    // single stream with nothing after it. A viewer program of exactly 0x8000 bytes leaves no
    // padding, so its last byte stands right before the table.
    ASSERT_EQ(image.size(), 0x9000u + fs::file_size(okSmall_));
    EXPECT_TRUE(std::equal(viewerBytes_.begin(), viewerBytes_.end(), image.begin()));
    EXPECT_EQ(wordAt(image, 0x8000), 0x1000u);

    // The shortest viewer program, its branch alone.
    viewerBytes_.resize(4);
    test::writeFile(viewer_, viewerBytes_);
    ASSERT_EQ(build().outcome, BuildOutcome::Succeeded);
    image = test::readFile(image_);
    EXPECT_TRUE(std::equal(viewerBytes_.begin(), viewerBytes_.end(), image.begin()));
    // Cut to its first four bytes, the viewer program leaves 0x8000 - 4 = 32764 bytes to be filled
    // with zeros.
    EXPECT_EQ(std::count(image.begin() + 4, image.begin() + 0x8000, 0), 0x8000 - 4);
}

// Files that cannot be the viewer program are refused by name, whatever
// they hold, before the image is written.
TEST_F(BuildRunTest, FilesThatAreNoViewerProgramAreRefused) {
    add({okSmall_, portraitPng_});
    test::writeFile(image_, "the user's previous image");
    const Snapshot before = snapshot(out_);
    const std::string folder = src("folder.bin");
    fs::create_directory(folder);
    struct Case {
        std::string path;
        std::vector<uint8_t> bytes;  // written to `path` unless it is the folder or a device
        std::string message;
    } cases[] = {
        {src("gone.bin"), {}, src("gone.bin") + " not found!"},
        {src("missing/main.bin"), {}, src("missing/main.bin") + " not found!"},
        {folder, {}, folder + ": not a viewer program (a folder)"},
#ifndef _WIN32
        {"/dev/null", {}, "/dev/null: not a viewer program (not a regular file)"},
#endif
        {src("empty.bin"), {}, src("empty.bin") + ": not a viewer program (empty)"},
        {src("notes.txt"), {'n', 'o', 't', 'e', 's', '\n'},
         src("notes.txt") + ": not a viewer program (no ARM branch at its start)"},
        {src("three.bin"), {0x2E, 0x00, 0x00}, src("three.bin") + ": not a viewer program (no ARM branch at its start)"},
        // A Thumb start, or an ARM branch on a condition, is not how a
        // cartridge starts.
        {src("conditional.bin"), {0x2E, 0x00, 0x00, 0x0A},
         src("conditional.bin") + ": not a viewer program (no ARM branch at its start)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The folder exists already and a device must not be written to, while the "gone" and
        // "missing" paths have to stay absent for their "not found!" messages. The remaining cases
        // get their bytes here and are removed after their turn.
        const bool written = c.path != folder && c.path.rfind("/dev/", 0) != 0 &&
                             c.path.find("gone") == std::string::npos &&
                             c.path.find("missing") == std::string::npos;
        if (written) test::writeFile(c.path, c.bytes);
        options_.viewerPath = c.path;
        frontEnd_.messages.clear();
        BuildResult result = build();
        EXPECT_EQ(result.outcome, BuildOutcome::Failed);
        EXPECT_EQ(result.message, c.message);
        EXPECT_EQ(frontEnd_.messages, std::vector<std::string>{c.message});
        // The last status shows when the viewer program is judged: after the rows have been
        // processed and before the finished image replaces the old one. The closing "Ready" text
        // must not appear after a failure.
        EXPECT_EQ(frontEnd_.status, "Finalizing Rom...");
        EXPECT_EQ(snapshot(out_), before);
        EXPECT_FALSE(busy_);
        if (written) fs::remove(c.path);
    }
}

TEST_F(BuildRunTest, WindowOutputNamesGetTheExtension) {
    struct Case {
        const char* chosen;
        const char* written;
    } cases[] = {
        {"show", "show.gba"},         {"show.gba", "show.gba"},
        {"show.GBA", "show.GBA.gba"}, {"show.bin", "show.bin.gba"},
        {"gba", "gba.gba"},           {".gba", ".gba"},
        {"x.gb", "x.gb.gba"},         {"dir.gba/show", "dir.gba/show.gba"},
    };
    // Only an exact, lower-case ".gba" at the end counts as the extension; otherwise it is
    // appended and nothing is cut off, so "show.bin" becomes "show.bin.gba". A ".gba" in a
    // folder's name doesn't count, and the bare name ".gba" stays as it is.
    for (const Case& c : cases) EXPECT_EQ(gbaOutputPath(c.chosen), c.written) << c.chosen;

    add({okSmall_});
    for (const char* chosen : {"show", "show.GBA", "show.bin"}) {
        frontEnd_.output = gbaOutputPath((out_ / chosen).string());
        ASSERT_EQ(build().outcome, BuildOutcome::Succeeded) << chosen;
    }
    EXPECT_EQ(names(snapshot(out_)),
              (std::vector<std::string>{"show.GBA.gba", "show.bin.gba", "show.gba"}));
}

TEST(BuildPaths, ViewerBesideTheExecutable) {
    // The test executable's own folder (Windows names it with its drive).
    const std::filesystem::path viewer = viewerPathBesideExecutable();
    EXPECT_EQ(viewer.filename(), "main.bin");
    // Asks whether both paths lead to the same folder instead of comparing their text, which may
    // differ through links or spelling.
    EXPECT_TRUE(std::filesystem::equivalent(viewer.parent_path(), test::buildDir() / "tests"))
        << viewer;
    // 998 of 999 rows is 99.89 percent, which is cut to 99, not rounded to 100. As the number
    // passed is that of the rows already finished, the last row of a long list still shows less
    // than 100.
    EXPECT_EQ(buildProgressText(998, 999, "x"), "Building GBA Rom [99%].  Processing file: x");
}

// Every failure: the message names the file and what failed, the run's own
// files are gone, the image the user chose to replace is untouched, and
// busy is clear.
TEST_F(BuildRunTest, EveryFailureLeavesNothingBehind) {
    // The rows fix which temporary file a fault hits: _tmp.0 is a copied stream, _tmp.1 the
    // converted one and _tmp.2 the second copy, while _tmp.gba is the image being put together.
    add({okBig_, portraitPng_, okSmall_});
    std::string out = (out_ / "").string();  // the folder as the build names it
    const std::string folder = out_.string();  // as its messages name it
    // A full disk is told with the room the image needs: before every stream
    // is made, the first rows' bytes for every row; then the image's size.
    ASSERT_EQ(build().outcome, BuildOutcome::Succeeded);
    const uint64_t imageBytes = fs::file_size(image_);
    // While streams are still being made, the size is projected from the rows made so far. With
    // only row 0 known, its length counts for all three. When _tmp.1 fails to close, two rows are
    // known and their sum is scaled by 3/2: streams of 12000 bytes together would count as 18000,
    // plus 0x9000 for the viewer program and table.
    const std::string firstRowFull = folder + ": no space left on the disk for show.gba (needs about " +
                                     roughSize(0x9000 + 3 * fs::file_size(okBig_)) + ")";
    const std::string imageFull =
        folder + ": no space left on the disk for show.gba (needs about " + roughSize(imageBytes) + ")";
    // A fault given without a text appears in messages as "Input/output error". Failed writes of a
    // temporary file are told under the image's name, or its folder's, since that is what the user
    // chose; failures to open, read or delete one name the temporary file itself.
    struct Case {
        const char* what;
        FileFault fault;
        std::string message;
    } cases[] = {
        {"source unreadable",
         {FileOp::OpenRead, "ok-16x16.jpg", 0, "Permission denied"},
         okSmall_ + ": cannot be opened (Permission denied)"},
        {"source read error",
         {FileOp::Read, "ok-240x160.jpg"},
         okBig_ + ": could not be read (Input/output error)"},
        {"temporary file not created",
         {FileOp::CreateNew, "_tmp.1", 0, "Permission denied"},
         folder + ": cannot create files in this folder (Permission denied)"},
        {"temporary file disk full",
         {FileOp::Write, "_tmp.0", 0, "No space left on device"},
         firstRowFull},
        {"temporary file close",
         {FileOp::CloseWrite, "_tmp.2", 0, "Input/output error"},
         image_ + ": could not be written (Input/output error)"},
        {"converted source unreadable",
         {FileOp::OpenRead, "portrait.png", 0, "Permission denied"},
         portraitPng_ + ": cannot be opened (Permission denied)"},
        {"converted source length",
         {FileOp::ReadLength, "portrait.png"},
         portraitPng_ + ": its length cannot be read (Input/output error)"},
        {"converted source read error",
         {FileOp::Read, "portrait.png"},
         portraitPng_ + ": could not be read (Input/output error)"},
        {"converted stream write",
         {FileOp::Write, "_tmp.1", 0, "Input/output error"},
         image_ + ": could not be written (Input/output error)"},
        {"converted stream close",
         {FileOp::CloseWrite, "_tmp.1", 0, "No space left on device"},
         folder + ": no space left on the disk for show.gba (needs about " +
             roughSize(0x9000 + (imageBytes - 0x9000 - fs::file_size(okSmall_)) * 3 / 2) + ")"},
        {"viewer unreadable",
         {FileOp::Read, "main.bin"},
         viewer_ + ": could not be read (Input/output error)"},
        {"image not created",
         {FileOp::CreateNew, "_tmp.gba", 0, "Read-only file system"},
         folder + ": cannot create files in this folder (Read-only file system)"},
        {"image head disk full",
         {FileOp::Write, "_tmp.gba", 1, "No space left on device"},
         imageFull},
        {"image stream disk full",
         {FileOp::Write, "_tmp.gba", 4, "No space left on device"},
         imageFull},
        {"image stream write",
         {FileOp::Write, "_tmp.gba", 4, "Input/output error"},
         image_ + ": could not be written (Input/output error)"},
        {"image close",
         {FileOp::CloseWrite, "_tmp.gba", 0, "No space left on device"},
         imageFull},
        {"permissions of the image it replaces",
         {FileOp::SetPermissions, "_tmp.gba", 0, "Operation not permitted"},
         image_ + ": could not be written (its permissions could not be kept: Operation not "
                  "permitted)"},
        {"output examined",
         {FileOp::Examine, "show.gba", 0, "Input/output error"},
         image_ + ": could not be examined (Input/output error)"},
        {"picture examined",
         {FileOp::Examine, "portrait.png", 0, "Input/output error"},
         portraitPng_ + ": could not be examined (Input/output error)"},
        {"output link read",
         {FileOp::ReadLink, "show.gba", 0, "Input/output error"},
         image_ + ": could not be examined (Input/output error)"},
        {"stream reopen",
         {FileOp::OpenRead, "_tmp.1"},
         out + "_tmp.1: cannot be opened (Input/output error)"},
        {"stream read",
         {FileOp::Read, "_tmp.2"},
         out + "_tmp.2: could not be read (Input/output error)"},
        {"temporary not deleted",
         {FileOp::Remove, "_tmp.0", 0, "Device or resource busy"},
         out + "_tmp.0: could not be deleted (Device or resource busy)"},
        {"rename onto the output",
         {FileOp::Rename, "show.gba", 0, "Permission denied"},
         image_ + ": could not be written (Permission denied)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The build above left a finished image at this path. Writing a known text for each case
        // gives the snapshot something that a run replacing the image too early would visibly
        // change.
        test::writeFile(image_, "the user's previous image");
        Snapshot before = snapshot(out_);
        Snapshot sources = snapshot(src_);
        // A new fake for each case keeps an earlier fault out of the next run. The assignment
        // destroys the old object, so the pointer in the options has to be renewed before build()
        // is called.
        fileSystem_ = std::make_unique<FakeFileSystem>();
        fileSystem_->fail(c.fault);
        options_.fileSystem = fileSystem_.get();
        frontEnd_.messages.clear();

        BuildResult result = build();
        // Shows that the run really got to the faulty step, so the failure checked below isn't one
        // that came from somewhere else.
        EXPECT_TRUE(fileSystem_->faultFired());
        EXPECT_EQ(result.outcome, BuildOutcome::Failed);
        EXPECT_EQ(result.message, c.message);
        EXPECT_EQ(frontEnd_.messages, (std::vector<std::string>{c.message}));
        EXPECT_FALSE(busy_);
        // Holds for the "temporary not deleted" case too: _tmp.0 has to be gone in the end
        // although one attempt to remove it failed. The old image is still there as well, so the
        // streams are deleted before the rename.
        EXPECT_EQ(snapshot(out_), before);
        EXPECT_EQ(snapshot(src_), sources);
    }
}

TEST_F(BuildRunTest, PicturesThatCanNoLongerBeMadeStopTheRun) {
    add({okSmall_, portraitPng_, oddJpeg_});
    test::writeFile(image_, "the user's previous image");
    Snapshot before = snapshot(out_);

    // The JPEG encoding fails: a strip fitted to the screen keeps its
    // 70000 pixels, more than a JPEG side can hold.
    const std::string strip = src("strip-70000x2.png");
    // A side of a JPEG is stored in 16 bits, at most 65535, so 70000 can't be encoded. The strip
    // can still be read as a picture and is listed as row 3; the run fails only when it makes that
    // row's stream.
    test::writePngFixture(strip, 70000, 2, 5);
    add({strip});
    list_.setCurrentRow(3);
    list_.setCurrentResizeType(RESIZE_FIT);
    BuildResult saveFailed = build();
    EXPECT_EQ(saveFailed.outcome, BuildOutcome::Failed);
    // rfind with position 0 tests for a prefix. The reason in the brackets is left open, and only
    // the file name and the failed step are fixed.
    EXPECT_EQ(saveFailed.message.rfind(strip + ": the JPEG could not be made (", 0), 0u)
        << saveFailed.message;
    EXPECT_EQ(snapshot(out_), before);
    EXPECT_FALSE(busy_);

    // A listed picture damaged since it was added.
    fileSystem_ = std::make_unique<FakeFileSystem>();
    options_.fileSystem = fileSystem_.get();
    // The strip is still listed and would fail again, but this file is row 2 and comes before it,
    // so the message must name this one.
    test::writeFile(oddJpeg_, "no longer a picture");
    BuildResult loadFailed = build();
    EXPECT_EQ(loadFailed.outcome, BuildOutcome::Failed);
    EXPECT_EQ(loadFailed.message.rfind(oddJpeg_ + ": ", 0), 0u) << loadFailed.message;
    EXPECT_EQ(snapshot(out_), before);

    // An "OK!" source removed since it was added.
    fs::remove(oddJpeg_);
    // Rows 0 and 2 are now both missing, and the message has to name row 0, the earlier one. Its
    // "OK!" status dates from when it was added, so the loss is noticed only when the run opens
    // the file to copy it.
    fs::remove(okSmall_);
    BuildResult gone = build();
    EXPECT_EQ(gone.outcome, BuildOutcome::Failed);
    EXPECT_EQ(gone.message, okSmall_ + ": cannot be opened (No such file or directory)");
    EXPECT_EQ(snapshot(out_), before);
    EXPECT_FALSE(busy_);
}

TEST_F(BuildRunTest, ConvertedSourceOverTheFileLimitIsNotRead) {
    add({okSmall_, portraitPng_});
    test::writeFile(image_, "the user's previous image");
    Snapshot before = snapshot(out_);
    // Sparse: it takes no room on the disk.
    fs::resize_file(portraitPng_, MAX_PICTURE_FILE_BYTES + 1);
    // The file grew after it was listed, so the run has to check the length itself. At one byte
    // over the limit it must stop with the limit in its message, 1073741824 bytes, and not try to
    // decode the picture.
    BuildResult result = build();
    EXPECT_EQ(result.outcome, BuildOutcome::Failed);
    EXPECT_EQ(result.message, portraitPng_ + ": is larger than 1073741824 bytes");
    EXPECT_EQ(snapshot(out_), before);
    EXPECT_FALSE(busy_);
}

TEST_F(BuildRunTest, ViewerMissingOrTooLong) {
    add({okSmall_, portraitPng_});
    test::writeFile(image_, "the user's previous image");
    Snapshot before = snapshot(out_);

    fs::remove(viewer_);
    BuildResult missing = build();
    EXPECT_EQ(missing.outcome, BuildOutcome::Failed);
    EXPECT_EQ(frontEnd_.messages, (std::vector<std::string>{viewer_ + " not found!"}));
    EXPECT_EQ(frontEnd_.status, "Finalizing Rom...");
    EXPECT_EQ(snapshot(out_), before);
    EXPECT_FALSE(busy_);
    // The message comes while the run still holds busy.
    EXPECT_TRUE(frontEnd_.busyAt.back());

    frontEnd_.messages.clear();
    // 0x8001 is 32769 bytes, one more than the longest viewer program that ViewerLengthsAtTheLimit
    // builds with.
    test::writeFile(viewer_, std::vector<uint8_t>(0x8001, 1));
    BuildResult tooLong = build();
    EXPECT_EQ(tooLong.outcome, BuildOutcome::Failed);
    EXPECT_EQ(tooLong.message,
              viewer_ + ": is 32769 bytes long; the viewer program must fit in 32768 bytes");
    EXPECT_EQ(frontEnd_.messages, (std::vector<std::string>{tooLong.message}));
    EXPECT_EQ(snapshot(out_), before);
}

TEST_F(BuildRunTest, OffsetsPastThirtyTwoBitsAreRefused) {
    // A first stream of almost 4 GiB, read but not stored.
    add({okBig_, okSmall_, okSmall_});
    // The first stream starts at offset 0x1000, so the second would start at 0x1000 + 0xFFFFF000 =
    // 0x100000000, exactly one past the largest 32-bit value. The message counts pictures from 1,
    // so "picture 2" is row 1.
    fileSystem_->lieAboutLength("ok-240x160.jpg", 0xFFFFF000ull);
    fileSystem_->dropWritesTo("_tmp.0");
    BuildResult result = build();
    EXPECT_EQ(result.outcome, BuildOutcome::Failed);
    EXPECT_EQ(result.message,
              image_ + ": picture 2 would start past the 4 GiB that the picture table can address");
    EXPECT_TRUE(fs::is_empty(out_));
    EXPECT_FALSE(busy_);
}

}  // namespace
}  // namespace picarta
