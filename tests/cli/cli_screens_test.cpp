// picarta-build --screens DIR: the screens of the image it built, one PNG
// a picture, with the image in a file or on standard output; a folder that
// will not do is refused before any work, in the words the image's own
// faults use, and a screen never replaces a file of the user's.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli_process.h"
#include "handheld_view.h"
#include "picture_fixtures.h"
#include "screen_folder.h"
#include "test_support.h"

namespace picarta {
namespace {

namespace fs = std::filesystem;
using test::contentsOf;
using test::FolderContents;
using test::ProcessResult;

class CliScreensTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::writeJpegFixture(dir_.file("same.jpg"), 240, 160, 90, 1);
        test::writePngFixture(dir_.file("b.png"), 100, 200, 3);
        test::writeJpegFixture(dir_.file("wide.jpg"), 400, 200, 90, 4);
        test::writeFile(dir_.file("viewer.bin"), test::viewerStandIn(3000, 31));
        test::writeFile(dir_.file("notes.txt"), "the user's");
    }
    ProcessResult run(const std::vector<std::string>& args) {
        return test::runProgram(test::picartaBuild(), args, dir_.path());
    }
    // Each screen in `folder` is what the handheld shows of its picture of
    // `image`, and the folder holds nothing else.
    void expectScreensOf(const std::vector<uint8_t>& image, const std::string& folder) {
        const uint32_t count = handheldPictureCount(image);
        ASSERT_GT(count, 0u);
        FolderContents expected;
        for (uint32_t i = 0; i < count; ++i) {
            const std::string name = screenFileName(i);
            SCOPED_TRACE(name);
            const std::string path = dir_.file(folder + "/" + name);
            EXPECT_EQ(test::readPngPixels(path),
                      pictureOfHandheldScreen(handheldScreenOfImage(image, i)).raster().pixels);
            expected[name] = test::readFile(path);
        }
        EXPECT_EQ(contentsOf(dir_.path() / folder), expected);
    }

    test::ScratchDir dir_;
};

TEST_F(CliScreensTest, TheScreensOfTheImageAreWrittenForAFileAndForStandardOutput) {
    const std::vector<std::string> pictures = {"same.jpg", "b.png", "wide.jpg"};
    std::vector<std::string> args = {"--viewer", "viewer.bin", "-o", "show.gba", "--screens",
                                     "shots"};
    args.insert(args.end(), pictures.begin(), pictures.end());
    const ProcessResult built = run(args);
    ASSERT_EQ(built.exitCode, 0) << built.err;
    // Standard error is no terminal here: the steps as lines.
    const std::vector<std::string> lines = test::linesOf(built.err);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 3], "picarta-build: wrote show.gba: " +
                                           std::to_string(fs::file_size(dir_.file("show.gba"))) +
                                           " bytes, 3 pictures");
    EXPECT_EQ(lines[lines.size() - 2], "Writing the screens into shots...");
    EXPECT_EQ(lines.back(), "picarta-build: wrote 3 screens into shots");
    const std::vector<uint8_t> image = test::readFile(dir_.file("show.gba"));
    expectScreensOf(image, "shots");

    // The same image to standard output, its screens into a folder that is
    // there already.
    fs::create_directory(dir_.path() / "piped");
    const std::string sent = dir_.file("sent.gba");
    const int out = ::open(sent.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(out, 0);
    std::vector<std::string> piped = {"-q", "--viewer", "viewer.bin", "-o", "-", "--screens=piped/"};
    piped.insert(piped.end(), pictures.begin(), pictures.end());
    test::Launch launch = test::launchOf(test::picartaBuild(), piped, dir_.path());
    launch.stdoutFd = out;
    test::Process process(launch);
    ::close(out);
    const ProcessResult result = process.wait();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "") << "-q";
    EXPECT_EQ(test::readFile(sent), image);
    EXPECT_EQ(contentsOf(dir_.path() / "piped"), contentsOf(dir_.path() / "shots"));
}

TEST_F(CliScreensTest, FoldersThatWillNotDoAreRefusedBeforeAnyWork) {
    fs::create_directories(dir_.path() / "taken" / "002.png");
    fs::create_directory(dir_.path() / "linked");
    fs::create_hard_link(dir_.file("b.png"), dir_.file("linked/002.png"));
    fs::create_directory(dir_.path() / "old");
    test::writeFile(dir_.file("old/001.png"), "an earlier image");
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    } cases[] = {
        {{"-o", "show.gba", "--screens", "notes.txt"}, 1, "notes.txt: is not a folder"},
        {{"-o", "show.gba", "--screens", "notes.txt/"}, 1, "notes.txt/: is not a folder"},
        {{"-o", "show.gba", "--screens", "nodir/shots"}, 1, "nodir: folder does not exist"},
        {{"-o", "show.gba", "--screens", "notes.txt/shots"}, 1, "notes.txt: is not a folder"},
        {{"-o", "show.gba", "--screens", "taken"}, 1, "taken/002.png: is a folder"},
        {{"-o", "show.gba", "--screens", "linked"}, 2,
         "linked/002.png: is the same file as the picture b.png"},
        {{"-o", "old/001.png", "--screens", "old"}, 2,
         "old/001.png: is the same file as the cartridge image old/001.png"},
        {{"--list", "--screens", "shots"}, 2,
         "--screens needs an image to show; --list builds none (see --help)"},
    };
    const FolderContents before = contentsOf(dir_.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        std::vector<std::string> args = {"--viewer", "viewer.bin"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.insert(args.end(), {"same.jpg", "b.png"});
        const ProcessResult result = run(args);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.err, "picarta-build: " + c.message + "\n");
        EXPECT_EQ(contentsOf(dir_.path()), before);
    }
}

// Faults met once the image is written: it stays, whole, and the screens
// that were written are whole too.
TEST_F(CliScreensTest, AScreenThatCannotBeWrittenFailsTheRunAndKeepsTheImage) {
    // An image written into the folder under a screen's name.
    fs::create_directory(dir_.path() / "shots");
    ProcessResult result =
        run({"-q", "--viewer", "viewer.bin", "-o", "shots/002.png", "--screens", "shots", "same.jpg",
             "b.png", "wide.jpg"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err,
              "picarta-build: shots/002.png: is the same file as the cartridge image shots/002.png\n");
    const std::vector<uint8_t> image = test::readFile(dir_.file("shots/002.png"));
    EXPECT_EQ(handheldPictureCount(image), 3u) << "the image is whole";
    EXPECT_EQ(test::readPngPixels(dir_.file("shots/001.png")),
              pictureOfHandheldScreen(handheldScreenOfImage(image, 0)).raster().pixels);
    EXPECT_FALSE(fs::exists(dir_.file("shots/003.png")));

    // A folder in which the screens' folder cannot be made.
    fs::create_directory(dir_.path() / "ro");
    test::ReadOnlyFolder readOnly(dir_.file("ro"));
    if (readOnly.refusal().empty()) GTEST_SKIP() << "no folder refuses new files here";
    result = run({"-q", "--viewer", "viewer.bin", "-o", "show.gba", "--screens", "ro/shots",
                  "same.jpg"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err,
              "picarta-build: ro: cannot create files in this folder (" + readOnly.refusal() + ")\n");
    EXPECT_EQ(handheldPictureCount(test::readFile(dir_.file("show.gba"))), 1u);
    EXPECT_EQ(contentsOf(dir_.path() / "ro"), FolderContents{});
}

}  // namespace
}  // namespace picarta
