// picarta-build never destroys a file of the user's and names what is wrong
// in the user's terms: an output that is one of its inputs, a device, a
// named pipe or a folder is refused before any work; a link is written
// through; a replaced image keeps its permission bits; "-o -" sends the
// image to standard output; a missing folder, a folder that takes no files,
// a full disk and a file that is no viewer program are told as such.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cli_process.h"
#include "picture_fixtures.h"
#include "test_support.h"

namespace picarta {
namespace {

namespace fs = std::filesystem;
using test::contentsOf;
using test::FolderContents;
using test::ProcessResult;

class CliOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::writeJpegFixture(dir_.file("same.jpg"), 240, 160, 90, 1);
        test::writeJpegFixture(dir_.file("other.jpg"), 300, 200, 90, 2);
        test::writePngFixture(dir_.file("b.png"), 100, 200, 3);
        test::writeFile(dir_.file("viewer.bin"), test::viewerStandIn(3000, 31));
        test::writeFile(dir_.file("list.txt"), "same.jpg\nb.png\n");
    }
    ProcessResult run(const std::vector<std::string>& args) {
        return test::runProgram(test::picartaBuild(), args, dir_.path());
    }
    // The image of a.jpg, b.png built where nothing is in the way.
    std::vector<uint8_t> reference() {
        // Built in a subfolder of its own that is removed again, so that a snapshot taken after
        // this call holds no trace of it.
        fs::create_directories(dir_.path() / "reference");
        const ProcessResult built =
            run({"-q", "--viewer", "viewer.bin", "-o", "reference/show.gba", "same.jpg", "b.png"});
        // An ASSERT cannot stand in a function that returns a value, so a failed build is recorded
        // here and the function goes on.
        EXPECT_EQ(built.exitCode, 0) << built.err;
        std::vector<uint8_t> image = test::readFile(dir_.file("reference/show.gba"));
        fs::remove_all(dir_.path() / "reference");
        return image;
    }

    test::ScratchDir dir_;
};

TEST_F(CliOutputTest, OutputsThatWouldDestroyAFileAreRefusedBeforeAnyWork) {
    fs::create_directory(dir_.path() / "outdir");
    // The hard link shares no part of its name with b.png, so only comparing the files themselves,
    // not their paths, can find that they are one.
    fs::create_hard_link(dir_.file("b.png"), dir_.file("linked.gba"));
    ASSERT_EQ(::mkfifo(dir_.file("fifo").c_str(), 0644), 0) << std::strerror(errno);
    // Making a device node needs a right that ordinary users lack. Without it only the check at
    // the end of this test is left out; the other cases still run.
    const bool device = ::mknod(dir_.file("device").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    if (!device) std::printf("[          ] no device node can be made here: %s\n", std::strerror(errno));
    // An output that is one of the inputs is expected to exit with 2, an output of the wrong kind
    // or in an unusable folder with 1. The message is held without the program's name and the line
    // end, which the comparison adds.
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    } cases[] = {
        {{"-o", "same.jpg", "same.jpg", "other.jpg"}, 2, "same.jpg: is the same file as the picture same.jpg"},
        {{"-o", "./same.jpg", "other.jpg", "same.jpg"}, 2, "./same.jpg: is the same file as the picture same.jpg"},
        {{"-o", "linked.gba", "b.png"}, 2, "linked.gba: is the same file as the picture b.png"},
        {{"-o", "viewer.bin", "same.jpg"}, 2, "viewer.bin: is the same file as the viewer program viewer.bin"},
        {{"-o", "list.txt", "--files-from", "list.txt"}, 2,
         "list.txt: is the same file as the list of pictures list.txt"},
        {{"-o", "same.jpg", "--files-from", "list.txt"}, 2, "same.jpg: is the same file as the picture same.jpg"},
        {{"-o", "fifo", "same.jpg"}, 1, "fifo: is a named pipe, not a file"},
        {{"-o", "outdir/", "same.jpg"}, 1, "outdir/: is a folder"},
        {{"-o", "outdir", "same.jpg"}, 1, "outdir: is a folder"},
        {{"-o", "nodir/sub/out.gba", "same.jpg"}, 1, "nodir/sub: folder does not exist"},
        {{"-o", "same.jpg/out.gba", "same.jpg"}, 1, "same.jpg: is not a folder"},
    };
    // Taken once all the test's own files exist, since each case is compared with this same state.
    const FolderContents before = contentsOf(dir_.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        // The viewer is given to every case here, which is what makes "-o viewer.bin" a clash with
        // an input.
        std::vector<std::string> args = {"--viewer", "viewer.bin"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProcessResult result = run(args);
        EXPECT_EQ(result.exitCode, c.exitCode);
        // The whole of standard error is compared, so a stray warning or a piece of progress bar
        // before the refusal fails too.
        EXPECT_EQ(result.err, "picarta-build: " + c.message + "\n");
        EXPECT_EQ(contentsOf(dir_.path()), before);
    }
    if (device) {
        const ProcessResult result = run({"--viewer", "viewer.bin", "-o", "device", "same.jpg"});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, "picarta-build: device: is a device, not a file\n");
        // A file renamed over the node would keep its name, so the type is read back: it must
        // still be a character device.
        struct stat info {};
        ASSERT_EQ(::stat(dir_.file("device").c_str(), &info), 0);
        EXPECT_TRUE(S_ISCHR(info.st_mode)) << "the node was replaced";
    }
}

TEST_F(CliOutputTest, FilesThatAreNoViewerProgramAreToldBeforeAnyWork) {
    fs::create_directory(dir_.path() / "outdir");
    test::writeFile(dir_.file("empty.bin"), "");
    test::writeFile(dir_.file("notes.txt"), "notes\n");
    // One viewer for each way of being unusable: missing, not a regular file, a folder, empty, and
    // with the wrong first bytes. show.gba does not exist beforehand, so the unchanged snapshot
    // also shows that no output was begun.
    struct Case {
        std::string viewer;
        std::string message;
    } cases[] = {
        {"gone.bin", "gone.bin not found!"},
        {"/dev/null", "/dev/null: not a viewer program (not a regular file)"},
        {"outdir", "outdir: not a viewer program (a folder)"},
        {"empty.bin", "empty.bin: not a viewer program (empty)"},
        {"notes.txt", "notes.txt: not a viewer program (no ARM branch at its start)"},
    };
    const FolderContents before = contentsOf(dir_.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.viewer);
        const ProcessResult result = run({"--viewer", c.viewer, "-o", "show.gba", "same.jpg", "b.png"});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, "picarta-build: " + c.message + "\n");
        EXPECT_EQ(contentsOf(dir_.path()), before);
    }
}

TEST_F(CliOutputTest, AFolderThatTakesNoFilesIsNamed) {
    fs::create_directory(dir_.path() / "ro");
    // Has to be written before the folder is made read-only; the snapshots then show that the
    // earlier image outlives the failed build.
    test::writeFile(dir_.file("ro/show.gba"), "an earlier image");
    test::ReadOnlyFolder readOnly(dir_.file("ro"));
    // An empty refusal means that files can still be made in the folder, so there would be no
    // failure to observe. Otherwise its text is the reason expected in the message below.
    if (readOnly.refusal().empty()) GTEST_SKIP() << "no folder refuses new files here";
    const FolderContents before = contentsOf(dir_.path());
    // The first file of the build's own is the converted picture's stream,
    // or, with only pictures that go in unchanged, the first of the image's.
    for (const char* picture : {"b.png", "same.jpg"}) {
        SCOPED_TRACE(picture);
        const ProcessResult result = run({"-q", "--viewer", "viewer.bin", "-o", "ro/show.gba", picture});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err,
                  "picarta-build: ro: cannot create files in this folder (" + readOnly.refusal() + ")\n");
        EXPECT_EQ(contentsOf(dir_.path()), before);
    }
}

// A 192 KiB tmpfs, which cannot hold the image; needs the right to mount.
TEST_F(CliOutputTest, AFullDiskIsToldWithTheRoomTheImageNeeds) {
    const fs::path full = dir_.path() / "full";
    fs::create_directory(full);
    if (::mount("tmpfs", full.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=192k") != 0)
        GTEST_SKIP() << "a small tmpfs cannot be mounted here: " << std::strerror(errno);
    // Unmounts however the test ends, a failed ASSERT included, since that returns from the
    // function. As a local it goes before the fixture's dir_, whose folder could not be removed
    // while something is mounted in it.
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount(path.c_str()); }
    } unmount{full.string()};
    // About 150 KiB of JPEG that goes in unchanged, and a converted picture.
    test::writeJpegFixture(dir_.file("big.jpg"), 240, 160, 95, 5, 150 * 1024);
    // Written after the mount, which would otherwise hide it.
    test::writeFile((full / "show.gba").string(), "an earlier image");
    const FolderContents before = contentsOf(dir_.path());
    const ProcessResult result =
        run({"-q", "--viewer", "viewer.bin", "-o", "full/show.gba", "b.png", "big.jpg"});
    EXPECT_EQ(result.exitCode, 1);
    const std::string start = "picarta-build: full: no space left on the disk for show.gba (needs about ";
    // Must stop the test when it fails: the number is read further down from start.size() onwards,
    // which is only inside the text if the message begins this way.
    ASSERT_EQ(result.err.rfind(start, 0), 0u) << result.err;
    std::printf("[          ] %s", result.err.c_str());
    // The size is the image's, as a build where there is room makes it.
    const ProcessResult roomy =
        run({"-q", "--viewer", "viewer.bin", "-o", "roomy.gba", "b.png", "big.jpg"});
    ASSERT_EQ(roomy.exitCode, 0) << roomy.err;
    // Reading stops at the blank before "KB", which counts as 1000 bytes: "250 KB)" gives 250, so
    // 250000.
    const double needed = std::strtod(result.err.c_str() + start.size(), nullptr) * 1000;
    const double actual = double(fs::file_size(dir_.file("roomy.gba")));
    // The message only says "about", so a tenth either way is allowed: an image of 250000 bytes
    // accepts figures between 225000 and 275000.
    EXPECT_GT(needed, actual * 0.9) << result.err;
    EXPECT_LT(needed, actual * 1.1) << result.err;
    EXPECT_EQ(result.err.substr(result.err.size() - 5), " KB)\n") << result.err;
    // Made after the snapshot, so it has to go before the comparison.
    fs::remove(dir_.file("roomy.gba"));
    EXPECT_EQ(contentsOf(dir_.path()), before);
}

TEST_F(CliOutputTest, ALinkIsWrittenThroughAndPermissionsAreKept) {
    // Comparing whole images relies on the build giving the same bytes for the same pictures in
    // the same order.
    const std::vector<uint8_t> expected = reference();
    fs::create_directory(dir_.path() / "roms");
    test::writeFile(dir_.file("roms/real.gba"), "an earlier image");
    ASSERT_EQ(::chmod(dir_.file("roms/real.gba").c_str(), 0600), 0);
    // A relative target is resolved from the folder the link is in, not from the working folder;
    // here the two are the same.
    fs::create_symlink("roms/real.gba", dir_.file("show.gba"));
    const ProcessResult result =
        run({"-q", "--viewer", "viewer.bin", "-o", "show.gba", "same.jpg", "b.png"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // Looks at the link itself without following it, so an image that took the link's place would
    // be found.
    EXPECT_TRUE(fs::is_symlink(dir_.file("show.gba")));
    EXPECT_EQ(test::readFile(dir_.file("roms/real.gba")), expected);
    struct stat info {};
    ASSERT_EQ(::stat(dir_.file("roms/real.gba").c_str(), &info), 0);
    // The mask drops the file type and keeps the permission bits together with set-user-ID,
    // set-group-ID and sticky.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

TEST_F(CliOutputTest, ADashSendsTheImageToStandardOutput) {
    const std::vector<uint8_t> expected = reference();
    // Given to the program as TMPDIR and placed inside the test's folder, so that a temporary file
    // left behind shows up in the snapshot.
    const fs::path temporary = dir_.path() / "tmp";
    fs::create_directory(temporary);
    const FolderContents before = contentsOf(dir_.path());

    // To a file: the same image, and nothing left where it was made.
    const std::string sent = dir_.file("tmp-sent.gba");
    {
        // Close-on-exec keeps this descriptor itself out of the program; the copy made as its
        // standard output is without that flag and stays open.
        const int out = ::open(sent.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(out, 0);
        test::Launch launch = test::launchOf(
            test::picartaBuild(), {"--viewer", "viewer.bin", "-o", "-", "same.jpg", "b.png"}, dir_.path());
        launch.stdoutFd = out;
        launch.environment = {"TMPDIR=" + temporary.string()};
        test::Process process(launch);
        ::close(out);
        const ProcessResult result = process.wait();
        EXPECT_EQ(result.exitCode, 0) << result.err;
        // Without -q other lines may come first, so only the last one is compared. It also shows
        // that the summary goes to standard error, where it cannot mix with the image.
        EXPECT_EQ(test::linesOf(result.err).back(),
                  "picarta-build: wrote standard output: " + std::to_string(expected.size()) +
                      " bytes, 2 pictures");
    }
    EXPECT_EQ(test::readFile(sent), expected);
    // The snapshot was taken before this file existed, and it is used once more after the pipe
    // below.
    fs::remove(sent);
    EXPECT_EQ(contentsOf(dir_.path()), before);

    // To a pipe whose reader is gone: a failure, and nothing left either.
    int pipeEnds[2];
    // The reading end is closed before the launch. Were it still open, the program would inherit
    // it and be a reader of its own pipe, and its writes would not fail.
    ASSERT_EQ(::pipe(pipeEnds), 0);
    ::close(pipeEnds[0]);
    test::Launch launch = test::launchOf(
        test::picartaBuild(), {"-q", "--viewer", "viewer.bin", "-o", "-", "same.jpg", "b.png"}, dir_.path());
    launch.stdoutFd = pipeEnds[1];
    launch.environment = {"TMPDIR=" + temporary.string()};
    test::Process process(launch);
    ::close(pipeEnds[1]);
    const ProcessResult broken = process.wait();
    // Process starts the program with SIGPIPE at its default action, which would end it. An exit
    // code of 1 therefore shows that it dealt with the signal itself; ended by it, the code would
    // stay -1.
    EXPECT_EQ(broken.exitCode, 1);
    EXPECT_EQ(broken.err, "picarta-build: standard output: could not be written (Broken pipe)\n");
    EXPECT_EQ(contentsOf(dir_.path()), before);
}

}  // namespace
}  // namespace picarta
