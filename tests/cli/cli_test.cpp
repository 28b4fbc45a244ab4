/*
 * Starts the built picarta-build program as a child process and judges it by its exit status, its
 * two output streams and the files it leaves behind. The fixture gives each test a scratch folder
 * with pictures, a text file named like a JPEG and a viewer file, and the program works in that
 * folder, so bare names resolve there and come back unchanged in messages. Messages are compared
 * as text, so new wording in the program fails here. One test also builds the same list in this
 * process through runBuild and needs both images equal; another takes the run with one job as the
 * reference for parallel ones.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "build_run.h"
#include "cli_process.h"
#include "picture.h"
#include "picture_fixtures.h"
#include "picture_list.h"
#include "screen_conversion.h"
#include "test_support.h"

namespace picarta {
namespace {

namespace fs = std::filesystem;
using test::streamsOf;

using test::ProcessResult;
using test::runProgram;

std::vector<std::string> lines(const std::string& text) { return test::linesOf(text); }

// The window's side of a build, for comparing images.
class SilentFrontEnd : public BuildFrontEnd {
public:
    // The path given here is what askOutputPath answers, which lets runBuild run without a person
    // to ask.
    explicit SilentFrontEnd(std::string output) : output_(std::move(output)) {}
    std::optional<std::string> askOutputPath() override { return output_; }
    // Progress and messages are dropped, since the test reads the outcome and its text from the
    // BuildResult.
    void setStatus(const std::string&) override {}
    void runPendingEvents() override {}
    void showMessage(const std::string&) override {}

private:
    std::string output_;
};

// gtest makes a new fixture object for each test, so every test has its own dir_ and its own
// copies of the pictures and may change them freely.
class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        program_ = test::picartaBuild();
        // A fatal failure in SetUp makes gtest leave out the test body, so a program that was not
        // built gives one message with its path instead of a failure at each run.
        ASSERT_TRUE(fs::exists(program_)) << program_;
        a_ = dir_.file("a.jpg");
        // Already the size of the screen, 240 x 160, so this one goes into an image byte for byte.
        test::writeJpegFixture(a_, 240, 160, 90, 1);
        b_ = dir_.file("b.png");
        // Higher than wide, so the rotation setting makes a difference to it.
        test::writePngFixture(b_, 100, 200, 2);
        c_ = dir_.file("c.jpg");
        // Wider than the screen's shape: fitted, 300 x 100 shrinks by 240/300 to 240 x 80.
        test::writeJpegFixture(c_, 300, 100, 90, 3);
        // The name says JPEG and the content does not, so skipping it has to come from reading the
        // file and not from its extension.
        text_ = dir_.file("notes.jpg");
        test::writeFile(text_, "not a picture\n");
        viewer_ = dir_.file("viewer.bin");
        test::writeFile(viewer_, test::viewerStandIn(3000, 31));
        // Loads one fixture in this process first, so that pictures the imaging code cannot read
        // here are told apart from a fault of the program.
        Picture probe;
        ASSERT_TRUE(probe.Load(a_, 0)) << probe.lastError();
    }
    // Each call is a new process, so nothing passes from one run to the next but the files in
    // dir_.
    ProcessResult run(const std::vector<std::string>& args) {
        return runProgram(program_, args, dir_.path());
    }

    test::ScratchDir dir_;
    std::string program_, a_, b_, c_, text_, viewer_;
};

TEST_F(CliTest, UsageErrorsAreOneLineWithStatusTwoAndWriteNothing) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"-o", "x.gba", "--quality", "0", "a.jpg"},
         "--quality must be a whole number from 1 to 99, not '0'"},
        {{"-o", "x.gba", "--quality", "100", "a.jpg"},
         "--quality must be a whole number from 1 to 99, not '100'"},
        {{"-o", "x.gba", "--quality=-5", "a.jpg"},
         "--quality must be a whole number from 1 to 99, not '-5'"},
        {{"-o", "x.gba", "--gamma", "100", "a.jpg"},
         "--gamma must be a whole number from 0 to 99, not '100'"},
        {{"-o", "x.gba", "--resize", "wide", "a.jpg"},
         "--resize must be exact, fit or fill, not 'wide'"},
        {{"-o", "x.gba", "--resample", "lanczos", "a.jpg"},
         "--resample must be bilinear, point or bicubic, not 'lanczos'"},
        {{"-o", "x.gba"}, "no picture files given"},
        {{"a.jpg"}, "no output file given (-o FILE)"},
        {{"-o", "x.gba", "a.jpg", "--quality"}, "option --quality needs a value"},
        {{"-o", "x.gba", "--frobnicate", "a.jpg"}, "unknown option --frobnicate"},
        {{"-o", "x.gba", "--list=yes", "a.jpg"}, "option --list takes no value"},
        {{"-o", "x.gba", "--jobs", "0", "a.jpg"},
         "--jobs must be a whole number from 1 to 256, not '0'"},
        {{"-o", "x.gba", "-j", "many", "a.jpg"},
         "--jobs must be a whole number from 1 to 256, not 'many'"},
    };
    for (const Case& c : cases) {
        ProcessResult result = run(c.args);
        SCOPED_TRACE(c.message);
        EXPECT_EQ(result.exitCode, 2);
        // The program's name and the hint stand around the parser's own text, which
        // command_line_test.cpp checks without them. The whole stream is compared, so a second
        // line would fail too.
        EXPECT_EQ(result.err, "picarta-build: " + c.message + " (see --help)\n");
        EXPECT_EQ(result.out, "");
        EXPECT_FALSE(fs::exists(dir_.file("x.gba")));
    }
    ProcessResult help = run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    // rfind from position 0 can match only at the start, so this tests a prefix; the rest of the
    // help stays free to change. The same form is used for the other prefixes below.
    EXPECT_EQ(help.out.rfind("Usage: picarta-build [options] -o OUTPUT PICTURE...\n", 0), 0u);
    ProcessResult version = run({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out.rfind("picarta-build ", 0), 0u);
}

// --help and --version print to standard output, and fail when that cannot
// take their text (the full device, a closed pipe).
TEST_F(CliTest, HelpAndVersionFailWhenTheirTextCannotBeWritten) {
    // Opening this device works and each write to it fails with ENOSPC, so the program sees the
    // fault only if it checks that its text really went out before it chooses its exit status.
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    for (const char* option : {"--help", "-h", "--version", "-V"}) {
        SCOPED_TRACE(option);
        test::Launch launch = test::launchOf(program_, {option}, dir_.path());
        // The child writes to this descriptor instead of a captured pipe, so only its status and
        // standard error are checked. All four runs share the descriptor, which is why it is
        // closed after the loop.
        launch.stdoutFd = full;
        test::Process process(launch);
        const ProcessResult result = process.wait();
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, "picarta-build: standard output: could not be written (No space left on device)\n");
    }
    ::close(full);
    // With an output that takes the text the same option succeeds, so the failures above come from
    // the device and not from the option.
    const ProcessResult version = run({"-V"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, run({"--version"}).out);
    // The help names every option there is.
    const std::string help = run({"--help"}).out;
    for (const char* option : {"--output", "--viewer", "--files-from", "--null", "--resize", "--resample",
                               "--quality", "--gamma", "--rotate-portrait", "--no-rotate", "--list",
                               "--jobs", "--quiet", "--verbose", "--strict", "--help", "--version"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
}

// A setting holds from where it stands until another of its kind replaces it. Quality 70 comes
// after a.jpg, which keeps 85, and reaches every later row, down to c.jpg. b.png is given twice
// and gets two rows with different settings.
TEST_F(CliTest, ListShowsEachRowWithTheOptionsBeforeIt) {
    ProcessResult result =
        run({"--list", "a.jpg", "--quality", "70", "b.png", "notes.jpg", "--no-rotate",
             "--resize=fit", "--resample", "point", "--gamma", "12", "b.png", "--rotate-portrait",
             "--resize", "exact", "--resample=bicubic", "c.jpg", "missing.png"});
    // Files that are skipped cost a warning each and do not fail the run.
    EXPECT_EQ(result.exitCode, 0);
    // Taken from the disk, because the size of an encoded picture depends on the encoder.
    std::string sizeA = std::to_string(fs::file_size(a_)),
                sizeB = std::to_string(fs::file_size(b_)),
                sizeC = std::to_string(fs::file_size(c_));
    // The last column is 1 only where rotation is on and the picture is higher than wide. a.jpg
    // and c.jpg show 0 though rotation is on for both; b.png shows 1 the first time and 0 after
    // --no-rotate.
    EXPECT_EQ(lines(result.out),
              (std::vector<std::string>{
                  "a.jpg\t" + sizeA + "\t240\t160\tjpg\tOK!\tfill\tbilinear\t85\t0\t0",
                  "b.png\t" + sizeB + "\t100\t200\tpng\tProcess it\tfill\tbilinear\t70\t0\t1",
                  "b.png\t" + sizeB + "\t100\t200\tpng\tProcess it\tfit\tpoint\t70\t12\t0",
                  "c.jpg\t" + sizeC + "\t300\t100\tjpg\tProcess it\texact\tbicubic\t70\t12\t0",
              }));
    // Warnings keep the order of the arguments. Only their start is compared, as the reason after
    // the name differs between an unreadable file and a missing one.
    std::vector<std::string> warnings = lines(result.err);
    ASSERT_EQ(warnings.size(), 2u) << result.err;
    EXPECT_EQ(warnings[0].rfind("picarta-build: warning: skipped notes.jpg: ", 0), 0u)
        << warnings[0];
    EXPECT_EQ(warnings[1].rfind("picarta-build: warning: skipped missing.png: ", 0), 0u)
        << warnings[1];
}

// notes.jpg stands first to show that a skipped file takes no place among the 999: if it did, only
// 998 rows would be listed. Of the 1001 readable pictures two are left out, which the message
// tells as a.jpg and 1 more.
TEST_F(CliTest, OnlyTheFirst999PicturesAreUsed) {
    std::vector<std::string> args = {"--list", "notes.jpg"};
    for (int i = 0; i < 1001; ++i) args.push_back("a.jpg");
    ProcessResult result = run(args);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(lines(result.out).size(), 999u);
    std::vector<std::string> warnings = lines(result.err);
    // One line for the skipped file and one for the limit, however many pictures lie past it.
    ASSERT_EQ(warnings.size(), 2u) << result.err;
    EXPECT_EQ(warnings[1],
              "picarta-build: warning: more than 999 pictures; only the first 999 are "
              "used, a.jpg and 1 more are left out");
}

TEST_F(CliTest, BuildsTheSameImageAsTheWindowAndItsStreamsDecode) {
    // notes.jpg is skipped in the middle, so the image has three pictures and the summary must
    // count three, not four.
    ProcessResult result =
        run({"-o", "show.bin", "--viewer", "viewer.bin", "--quality", "70", "a.jpg", "b.png",
             "notes.jpg", "--quality", "95", "--resize", "fit", "c.jpg"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // Written as given: no ".gba" added.
    ASSERT_TRUE(fs::exists(dir_.file("show.bin")));
    EXPECT_FALSE(fs::exists(dir_.file("show.bin.gba")));
    std::vector<uint8_t> image = test::readFile(dir_.file("show.bin"));
    std::vector<std::string> err = lines(result.err);
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(err.back(), "picarta-build: wrote show.bin: " + std::to_string(image.size()) +
                              " bytes, 3 pictures");
    // One of three pictures is done when b.png starts, hence 33%. Counting the skipped file as
    // well would give 25%.
    EXPECT_NE(std::find(err.begin(), err.end(), "Building GBA Rom [33%].  Processing file: b.png"),
              err.end())
        << result.err;

    // The window's build of the same list, from the same folder.
    fs::path previous = fs::current_path();
    // runBuild runs in this process and resolves the bare names against its working folder, so the
    // test steps into the scratch folder for the time of the build.
    fs::current_path(dir_.path());
    PictureList list;
    // The settings of the command line above, by hand: quality 70 for the first two pictures, then
    // 95 and fit for c.jpg. notes.jpg is left out, as the program skips it.
    PictureSettings defaults = FACTORY_SETTINGS;
    defaults.jpegQuality = 70;
    list.addSelectedFiles({"a.jpg", "b.png"}, defaults);
    defaults.jpegQuality = 95;
    defaults.resizeType = RESIZE_FIT;
    list.addSelectedFiles({"c.jpg"}, defaults);
    SilentFrontEnd window("window.gba");
    bool busy = false;
    BuildOptions options;
    options.viewerPath = viewer_;
    BuildResult built = runBuild(list, window, busy, options);
    // Put back before the next ASSERT, which returns from the test when it fails and would leave
    // the later tests in the scratch folder.
    fs::current_path(previous);
    ASSERT_EQ(built.outcome, BuildOutcome::Succeeded) << built.message;
    EXPECT_EQ(image, test::readFile(dir_.file("window.gba")));

    std::vector<std::vector<uint8_t>> streams = streamsOf(image);
    ASSERT_EQ(streams.size(), 3u);
    // Copied, not encoded again: the bytes are those of the file although quality 70 stood before
    // it.
    EXPECT_EQ(streams[0], test::readFile(a_));
    // b.png as the imaging code converts and saves it at quality 70.
    Picture converted;
    // Row 1 is b.png. Its stream is made again step by step, with the row's own settings, to show
    // that the build adds nothing to what the imaging code gives.
    ASSERT_TRUE(converted.Load(b_, 0));
    convertToScreen(converted, list.row(1).settings);
    // Must come before Save, which encodes with it and so decides the bytes compared below.
    converted.SetJpegQuality(70);
    ASSERT_TRUE(converted.Save(dir_.file("expected.jpg"), 3)) << converted.lastError();
    EXPECT_EQ(streams[1], test::readFile(dir_.file("expected.jpg")));
    // b.png, 100 x 200, is turned and fills the screen. c.jpg, 300 x 100, is fitted: 240 wide and
    // 100 x 240/300 = 80 high, with no border added to the stream.
    struct Expected {
        uint32_t width, height;
    } sizes[] = {{240, 160}, {240, 160}, {240, 80}};
    for (size_t i = 0; i < 3; ++i) {
        Picture picture;
        ASSERT_TRUE(picture.LoadFromMemory(streams[i], 3)) << i << " " << picture.lastError();
        EXPECT_EQ(picture.GetWidth(), sizes[i].width) << i;
        EXPECT_EQ(picture.GetHeight(), sizes[i].height) << i;
    }
    // The image begins with the viewer, unchanged. The vector readFile returns lives until the end
    // of the whole expression, so its begin() stays valid during the comparison.
    EXPECT_TRUE(std::equal(image.begin(), image.begin() + 3000, test::readFile(viewer_).begin()));
}

// Pictures converted in parallel give the same image, the same progress texts
// in row order and the same warnings as one at a time, and so does the list.
TEST_F(CliTest, AnyNumberOfJobsGivesTheSameImageProgressAndList) {
    // Four rounds of five names, two of which cannot be used, so that warnings as well as pictures
    // have to come out in order.
    std::vector<std::string> pictures;
    const char* sources[] = {"a.jpg", "b.png", "notes.jpg", "c.jpg", "missing.png"};
    for (int round = 0; round < 4; ++round)
        for (const char* source : sources) pictures.push_back(source);
    // Widths go 200, 500, 800 and start again while heights fall from 700 to 200. Inserting at 0,
    // 3, 6 and so on spreads these pictures among the others, and no insertion moves an earlier
    // one.
    for (int i = 0; i < 6; ++i) {
        // Pictures of different sizes, so that workers finish out of order.
        std::string name = "p" + std::to_string(i) + ".jpg";
        test::writeJpegFixture(dir_.file(name), 200 + 300 * (i % 3), 700 - 100 * i, 80, 10 + i);
        pictures.insert(pictures.begin() + 3 * i, name);
    }
    // The first ten names take quality 60 alone, the rest also fit, gamma 5 and no rotation. A
    // worker that used another picture's settings would change the image.
    auto build = [&](const std::string& jobs, const std::string& output) {
        std::vector<std::string> args = {"-o", output, "--viewer", "viewer.bin", "--jobs", jobs,
                                         "--quality", "60"};
        args.insert(args.end(), pictures.begin(), pictures.begin() + 10);
        args.insert(args.end(), {"--no-rotate", "--resize", "fit", "--gamma", "5"});
        args.insert(args.end(), pictures.begin() + 10, pictures.end());
        return run(args);
    };
    ProcessResult one = build("1", "one.gba");
    ASSERT_EQ(one.exitCode, 0) << one.err;
    std::vector<uint8_t> expected = test::readFile(dir_.file("one.gba"));
    // Three usable pictures in each of four rounds, and the six made above: 12 + 6 = 18.
    ASSERT_EQ(streamsOf(expected).size(), 18u);
    for (const char* jobs : {"2", "3", "16"}) {
        SCOPED_TRACE(jobs);
        std::string output = std::string("jobs") + jobs + ".gba";
        ProcessResult many = build(jobs, output);
        ASSERT_EQ(many.exitCode, 0) << many.err;
        EXPECT_TRUE(test::readFile(dir_.file(output)) == expected);
        std::string err = many.err;
        // The output's name is the one thing in the messages that may differ, so it is put back to
        // one.gba before the comparison. If the name were missing, replace would throw on npos.
        err.replace(err.find(output), output.size(), "one.gba");
        EXPECT_EQ(err, one.err);
    }
    // The streams waited on disk, in a file that is gone again.
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
        // The leading underscore is how a streams file left behind is recognised here; the
        // fixtures have no such names.
        const std::string name = entry.path().filename().string();
        EXPECT_NE(name.rfind("_", 0), 0u) << name << " was left behind";
    }

    std::vector<std::string> listArgs = {"--list"};
    listArgs.insert(listArgs.end(), pictures.begin(), pictures.end());
    // Put at the front so that the job count sits at index 1, where the second run changes it and
    // nothing else.
    listArgs.insert(listArgs.begin(), {"--jobs", "1"});
    ProcessResult listOne = run(listArgs);
    listArgs[1] = "5";
    ProcessResult listMany = run(listArgs);
    EXPECT_EQ(listOne.exitCode, 0);
    EXPECT_EQ(lines(listOne.out).size(), 18u);
    EXPECT_EQ(listMany.out, listOne.out);
    EXPECT_EQ(listMany.err, listOne.err);
}

TEST_F(CliTest, FailuresExitWithStatusOne) {
    // An image that is there already, to show that a failed build neither replaces nor removes it.
    test::writeFile(dir_.file("show.gba"), "previous image");
    // The warning about the skipped file comes first, so the reason for the failure is the last
    // line.
    ProcessResult nothing = run({"-o", "show.gba", "--viewer", "viewer.bin", "notes.jpg"});
    EXPECT_EQ(nothing.exitCode, 1);
    EXPECT_EQ(lines(nothing.err).back(),
              "picarta-build: no picture could be read; nothing to build");

    // -q drops the progress lines but not the error, which is then the whole of standard error.
    ProcessResult noViewer =
        run({"-q", "-o", "show.gba", "--viewer", "gone.bin", "a.jpg", "b.png"});
    EXPECT_EQ(noViewer.exitCode, 1);
    EXPECT_EQ(noViewer.err, "picarta-build: gone.bin not found!\n");
    EXPECT_EQ(test::readFile(dir_.file("show.gba")),
              std::vector<uint8_t>(
                  {'p', 'r', 'e', 'v', 'i', 'o', 'u', 's', ' ', 'i', 'm', 'a', 'g', 'e'}));
    // The exact list of names shows that neither failure left a partial image or a temporary file.
    // It is sorted because directory_iterator promises no order.
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir_.path()))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"a.jpg", "b.png", "c.jpg", "notes.jpg", "show.gba",
                                              "viewer.bin"}));

    ProcessResult quiet = run({"-q", "-o", "quiet.gba", "--viewer", "viewer.bin", "a.jpg"});
    EXPECT_EQ(quiet.exitCode, 0);
    EXPECT_EQ(quiet.err, "");
}

// The file the converted streams wait in between the probe and the build:
// when it cannot be created or written, the message names it and what
// failed, nothing is built and nothing is left behind.
TEST_F(CliTest, TheStreamsFileFailingStopsTheBuildAndLeavesNothing) {
    test::writeFile(dir_.file("show.gba"), "previous image");
    // Sorted names, so that the folder before and after the failures can be compared directly.
    auto listing = [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_.path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> before = listing();

    // The message names the missing folder, not the file that was to go into it.
    ProcessResult nowhere =
        run({"-q", "-o", "gone/show.gba", "--viewer", "viewer.bin", "a.jpg", "b.png"});
    EXPECT_EQ(nowhere.exitCode, 1);
    EXPECT_EQ(nowhere.err, "picarta-build: gone: folder does not exist\n");

    // A file size limit the streams outgrow stands in for a full disk. (The
    // limit and the ignored signal are inherited by the program.)
    ProcessResult full;
    {
        // The limit counts for this process too, so it has a block of its own that ends right
        // after the run. Both pictures need converting, and at quality 99 the four streams outgrow
        // 8192 bytes.
        test::FileSizeLimit limit(8 * 1024);
        ASSERT_TRUE(limit.active());
        full = run({"-q", "-o", "show.gba", "--viewer", "viewer.bin", "--quality", "99", "b.png",
                    "c.jpg", "b.png", "c.jpg"});
    }
    EXPECT_EQ(full.exitCode, 1);
    // Past the limit a write fails with EFBIG, whose text this is, once the signal is ignored. The
    // message names the output the user gave.
    EXPECT_EQ(full.err, "picarta-build: show.gba: could not be written (File too large)\n");

    EXPECT_EQ(listing(), before);
    EXPECT_EQ(test::readFile(dir_.file("show.gba")),
              std::vector<uint8_t>(
                  {'p', 'r', 'e', 'v', 'i', 'o', 'u', 's', ' ', 'i', 'm', 'a', 'g', 'e'}));
}

TEST_F(CliTest, WarnsWhenPicturesLieBeyondWhatTheHandheldAddresses) {
    // 240 x 160 JPEGs padded to 20 MiB: the second one ends past 32 MiB.
    std::string big = dir_.file("big.jpg");
    test::writeJpegFixture(big, 240, 160, 90, 5, 20u << 20);
    // Picture 2 ends a little past 20 MiB and can be shown; picture 3 ends past 40 MiB. The small
    // picture after it lies beyond the limit as well, hence "from number 3 on". The warning
    // appears in spite of -q, and the run still succeeds.
    ProcessResult result = run(
        {"-q", "-o", "big.gba", "--viewer", "viewer.bin", "a.jpg", "big.jpg", "big.jpg", "a.jpg"});
    EXPECT_EQ(result.exitCode, 0);
    uint64_t bytes = fs::file_size(dir_.file("big.gba"));
    EXPECT_EQ(result.err, "picarta-build: warning: big.gba is " + std::to_string(bytes) +
                              " bytes; the handheld addresses only the first 32 MiB, so pictures "
                              "from number 3 (big.jpg) on cannot be shown\n");
}

// The program is copied to a folder of its own and run from the folder above without --viewer, so
// it finds main.bin only by looking beside itself and not in the working folder.
TEST_F(CliTest, DefaultViewerIsBesideTheExecutable) {
    fs::path tools = dir_.path() / "tools";
    fs::create_directory(tools);
    fs::copy_file(program_, tools / "picarta-build");
    fs::copy_file(viewer_, tools / "main.bin");
    ProcessResult result = runProgram((tools / "picarta-build").string(),
                                      {"-q", "-o", "show.gba", "a.jpg"}, dir_.path());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::vector<uint8_t> image = test::readFile(dir_.file("show.gba"));
    std::vector<uint8_t> viewer = test::readFile(viewer_);
    EXPECT_TRUE(std::equal(viewer.begin(), viewer.end(), image.begin()));

    // The message gives the full path that was tried. viewer.bin in the working folder is not
    // taken in its place.
    fs::remove(tools / "main.bin");
    ProcessResult missing = runProgram((tools / "picarta-build").string(),
                                       {"-q", "-o", "show.gba", "a.jpg"}, dir_.path());
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, "picarta-build: " + (tools / "main.bin").string() + " not found!\n");
}

}  // namespace
}  // namespace picarta
