// --list prints each row as soon as it and the rows before it are known,
// needs no more memory than a build of the same pictures, and writes the
// characters that would break its lines escaped; --files-from takes lists
// of any length, by lines or NUL bytes, from a file or standard input.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "cli_process.h"
#include "picture_fixtures.h"
#include "test_support.h"

namespace picarta {
namespace {

namespace fs = std::filesystem;
using test::linesOf;
using test::ProcessResult;

// The first field of each --list line.
std::vector<std::string> listedPaths(const std::string& out) {
    std::vector<std::string> paths;
    for (const std::string& line : linesOf(out)) paths.push_back(line.substr(0, line.find('\t')));
    return paths;
}

class CliListTest : public ::testing::Test {
protected:
    ProcessResult run(const std::vector<std::string>& args) {
        return test::runProgram(test::picartaBuild(), args, dir_.path());
    }
    test::ScratchDir dir_;
};

// A few hundred pictures, large enough that a decode of a whole one would
// show: the first row comes while the last picture does not even exist yet,
// and the peak is no higher than the build's.
TEST_F(CliListTest, RowsComeAsTheyAreKnownAndMemoryStaysAsABuilds) {
    std::vector<std::string> distinct;
    for (int i = 0; i < 16; ++i) {
        distinct.push_back("photo-" + std::to_string(i) + (i % 4 == 3 ? ".png" : ".jpg"));
        if (i % 4 == 3) {
            test::writePngFixture(dir_.file(distinct.back()), 1600, 1200, i);
        } else {
            test::writeJpegFixture(dir_.file(distinct.back()), 1600, 1200, 90, i);
        }
    }
    std::vector<std::string> args = {"--list", "-j4"};
    for (int i = 0; i < 300; ++i) args.push_back(distinct[size_t(i) % distinct.size()]);
    args.push_back("late.jpg");

    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    test::Launch launch = test::launchOf(test::picartaBuild(), args, dir_.path());
    launch.stdoutFd = pipeEnds[1];
    test::Process process(launch);
    ::close(pipeEnds[1]);
    std::string out;
    char buffer[65536];
    bool lateWritten = false;
    while (true) {
        const ssize_t got = ::read(pipeEnds[0], buffer, sizeof buffer);
        if (got <= 0) break;
        out.append(buffer, size_t(got));
        if (!lateWritten && out.find('\n') != std::string::npos) {
            // The last picture comes into being only now; it is listed only
            // if the probe had not reached it when the first row came out.
            const std::vector<uint8_t> bytes = test::readFile(dir_.file(distinct[0]));
            test::writeFile(dir_.file("late.part"), bytes);
            fs::rename(dir_.file("late.part"), dir_.file("late.jpg"));
            lateWritten = true;
        }
    }
    ::close(pipeEnds[0]);
    const ProcessResult listed = process.wait();
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_EQ(listed.err, "");
    const std::vector<std::string> paths = listedPaths(out);
    ASSERT_EQ(paths.size(), 301u);
    EXPECT_EQ(paths.back(), "late.jpg");

    test::writeFile(dir_.file("viewer.bin"), test::viewerStandIn(3000));
    std::vector<std::string> build = {"-q", "--viewer", "viewer.bin", "-o", "show.gba"};
    build.insert(build.end(), args.begin() + 1, args.end());
    const ProcessResult built = run(build);
    ASSERT_EQ(built.exitCode, 0) << built.err;
    std::printf("[          ] peak resident size: --list %ld KiB, build %ld KiB\n", listed.peakKiB,
                built.peakKiB);
    // The same decodes, less the encoding: equal but for the allocator's
    // noise (a whole decoded picture here is 5.5 MiB).
    EXPECT_LE(listed.peakKiB, built.peakKiB + 1024);
}

TEST_F(CliListTest, PathsThatWouldBreakTheLinesAreEscaped) {
    const std::vector<std::pair<std::string, std::string>> names = {
        {"tab\there.jpg", "tab\\there.jpg"},
        {"new\nline.jpg", "new\\nline.jpg"},
        {"back\\slash.jpg", "back\\\\slash.jpg"},
        {"return\r.jpg", "return\\r.jpg"},
        {"plain.jpg", "plain.jpg"},
    };
    std::vector<std::string> args = {"--list"};
    std::vector<std::string> expected;
    for (const auto& [name, shown] : names) {
        test::writeJpegFixture(dir_.file(name), 240, 160, 90, int(args.size()));
        args.push_back(name);
        expected.push_back(shown);
    }
    const ProcessResult result = run(args);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(listedPaths(result.out), expected);
    for (const std::string& line : linesOf(result.out))
        EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 10) << line;
}

TEST_F(CliListTest, FilesFromTakesListsInTheirPlace) {
    test::writeJpegFixture(dir_.file("a.jpg"), 240, 160, 90, 1);
    test::writePngFixture(dir_.file("b.png"), 100, 200, 2);
    test::writeJpegFixture(dir_.file("new\nline.jpg"), 300, 100, 90, 3);
    // Written on Windows, with a blank line and no end to its last line.
    test::writeFile(dir_.file("crlf.txt"), "b.png\r\n\r\na.jpg");
    test::writeFile(dir_.file("nul.txt"), std::string("new\nline.jpg\0b.png\0", 19));
    test::writeFile(dir_.file("empty.txt"), "");

    // Each list in its place, its pictures with the settings before it.
    const ProcessResult result = run({"--list", "a.jpg", "--quality", "70", "--files-from", "crlf.txt",
                                      "--no-rotate", "a.jpg"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::vector<std::string> rows;
    for (const std::string& line : linesOf(result.out)) {
        // The path and the quality, gamma and rotation each row took.
        rows.push_back(line.substr(0, line.find('\t')) + " " + line.substr(line.size() - 6));
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"a.jpg 85\t0\t0", "b.png 70\t0\t1", "a.jpg 70\t0\t0",
                                              "a.jpg 70\t0\t0"}));
    // NUL bytes end the paths, which may then hold line ends.
    const ProcessResult nul = run({"--list", "-0", "--files-from=nul.txt", "a.jpg"});
    ASSERT_EQ(nul.exitCode, 0) << nul.err;
    EXPECT_EQ(listedPaths(nul.out), (std::vector<std::string>{"new\\nline.jpg", "b.png", "a.jpg"}));

    // From standard input.
    test::Launch launch = test::launchOf(test::picartaBuild(), {"--list", "--files-from", "-"}, dir_.path());
    launch.stdinPath = dir_.file("crlf.txt");
    test::Process process(launch);
    const ProcessResult fromInput = process.wait();
    EXPECT_EQ(fromInput.exitCode, 0) << fromInput.err;
    EXPECT_EQ(listedPaths(fromInput.out), (std::vector<std::string>{"b.png", "a.jpg"}));

    struct Case {
        std::vector<std::string> args;
        std::string err;
    } failures[] = {
        {{"--list", "--files-from", "missing.txt"},
         "picarta-build: missing.txt: cannot be opened (No such file or directory)\n"},
        {{"--list", "--files-from", "empty.txt"},
         "picarta-build: no picture files given (the lists are empty)\n"},
    };
    for (const Case& c : failures) {
        const ProcessResult failed = run(c.args);
        EXPECT_EQ(failed.exitCode, 2);
        EXPECT_EQ(failed.err, c.err);
        EXPECT_EQ(failed.out, "");
    }
}

// A list of more pictures than a cartridge holds: the first 999 are used,
// and the rest are told as left out.
TEST_F(CliListTest, ALongListIsTakenWhole) {
    test::writeJpegFixture(dir_.file("a.jpg"), 32, 16, 90, 1);
    const std::string folder = std::string(200, 'd');
    fs::create_directory(dir_.path() / folder);
    fs::copy_file(dir_.file("a.jpg"), dir_.path() / folder / "a.jpg");
    std::string list;
    for (int i = 0; i < 1200; ++i) list += folder + "/a.jpg\n";
    test::writeFile(dir_.file("long.txt"), list);
    const ProcessResult result = run({"--list", "--files-from", "long.txt"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(linesOf(result.out).size(), 999u);
    EXPECT_EQ(result.err, "picarta-build: warning: more than 999 pictures; only the first 999 are used, " +
                              folder + "/a.jpg and 200 more are left out\n");
}

}  // namespace
}  // namespace picarta
