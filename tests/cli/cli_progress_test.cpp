// The progress bar as a user sees it, picarta-build run on a terminal of its
// own (a pseudo-terminal of a chosen width): one bar from 0 to 100 % that
// never goes back, counting pictures and not the files skipped, each warning
// on a line of its own with the bar drawn again below it, the file named by
// its path, or its base name where the terminal is narrow.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cli_process.h"
#include "console.h"
#include "picture_fixtures.h"
#include "test_support.h"

namespace picarta {
namespace {

namespace fs = std::filesystem;

const std::string CLEAR = "\r\033[K";

struct TerminalRun {
    int exitCode = -1;
    std::string output;  // everything written to the terminal
};

// Runs picarta-build in `folder` with standard input, output and error on a
// new terminal `columns` wide, which passes bytes as they are written.
TerminalRun runOnTerminal(const std::vector<std::string>& args, const fs::path& folder, int columns) {
    std::vector<std::string> all = {test::picartaBuild()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const std::string where = folder.string();
    termios raw{};
    ::cfmakeraw(&raw);
    winsize size{};
    size.ws_row = 24;
    size.ws_col = static_cast<unsigned short>(columns);
    int terminal = -1;
    TerminalRun run;
    const pid_t pid = ::forkpty(&terminal, nullptr, &raw, &size);
    if (pid < 0) return run;
    if (pid == 0) {
        if (::chdir(where.c_str()) == 0) ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    char buffer[4096];
    while (true) {
        const ssize_t got = ::read(terminal, buffer, sizeof buffer);
        if (got > 0) {
            run.output.append(buffer, size_t(got));
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            break;  // EIO once the program has closed its side
        }
    }
    ::close(terminal);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    return run;
}

// What was drawn, piece by piece: each piece begins where the line was
// cleared.
std::vector<std::string> piecesOf(const std::string& output) {
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start <= output.size()) {
        size_t next = output.find(CLEAR, start);
        if (next == std::string::npos) next = output.size();
        if (next > start) pieces.push_back(output.substr(start, next - start));
        if (next == output.size()) break;
        start = next + CLEAR.size();
    }
    return pieces;
}

struct Frame {
    int percent = -1;
    int pictures = -1;
    std::string name;  // the file shown, if any
    size_t width = 0;
};

// "[####----]  45% 12 pictures  name" (then, for the last, a line end).
bool parseFrame(const std::string& piece, Frame& frame) {
    if (piece.empty() || piece[0] != '[') return false;
    const std::string line = piece.substr(0, piece.find('\n'));
    const size_t close = line.find("] ");
    if (close == std::string::npos) return false;
    char* end = nullptr;
    frame.percent = int(std::strtol(line.c_str() + close + 2, &end, 10));
    if (end == nullptr || *end != '%') return false;
    frame.pictures = int(std::strtol(end + 1, &end, 10));
    const std::string rest = end;
    const size_t gap = rest.find("  ");
    frame.name = gap == std::string::npos ? "" : rest.substr(gap + 2);
    frame.width = line.size();
    return true;
}

class CliProgressTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir_.path() / folder_);
        test::writeFile(dir_.file("viewer.bin"), test::viewerStandIn(3000));
        for (int i = 0; i < 12; ++i) {
            const std::string name = folder_ + "/beach-" + std::to_string(10 + i) + ".png";
            test::writePngFixture(dir_.file(name), 320, 240, i);
            files_.push_back(name);
            // Two files that are no pictures, and a JPEG cut short.
            if (i == 3 || i == 8) {
                const std::string text = folder_ + "/notes-" + std::to_string(i) + ".jpg";
                test::writeFile(dir_.file(text), "not a picture\n");
                files_.push_back(text);
            }
        }
        test::writeJpegFixture(dir_.file(longName_), 640, 480, 90, 7);
        std::vector<uint8_t> jpeg = test::readFile(dir_.file(longName_));
        jpeg.resize(jpeg.size() / 2);
        test::writeFile(dir_.file(longName_), jpeg);
        files_.insert(files_.begin() + 6, longName_);
    }
    std::vector<std::string> buildArgs() const {
        std::vector<std::string> args = {"-j2", "--viewer", "viewer.bin", "-o", "show.gba"};
        args.insert(args.end(), files_.begin(), files_.end());
        return args;
    }

    test::ScratchDir dir_;
    const std::string folder_ = "photos/summer-holiday-by-the-sea";
    const std::string longName_ = folder_ + "/a-long-name-for-the-one-cut-short-picture.jpg";
    std::vector<std::string> files_;
    const int pictures_ = 13;  // the PNGs and the damaged JPEG
};

TEST_F(CliProgressTest, OneBarFromNothingToAllCountingPictures) {
    for (int columns : {160, 50}) {
        SCOPED_TRACE(std::to_string(columns) + " columns");
        const TerminalRun run = runOnTerminal(buildArgs(), dir_.path(), columns);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const std::vector<std::string> pieces = piecesOf(run.output);
        std::vector<Frame> frames;
        int warnings = 0;
        for (size_t i = 0; i < pieces.size(); ++i) {
            Frame frame;
            if (parseFrame(pieces[i], frame)) {
                EXPECT_LE(frame.width, size_t(columns - 1)) << pieces[i];
                frames.push_back(frame);
                continue;
            }
            // Anything else is a warning, a whole line after a cleared bar,
            // with the bar drawn again after it.
            SCOPED_TRACE(pieces[i]);
            EXPECT_EQ(pieces[i].rfind("picarta-build: warning: ", 0), 0u);
            EXPECT_EQ(pieces[i].find('\n'), pieces[i].size() - 1);
            ASSERT_LT(i + 1, pieces.size());
            Frame after;
            EXPECT_TRUE(parseFrame(pieces[i + 1], after));
            ++warnings;
        }
        EXPECT_EQ(warnings, 3);  // two skipped files, one damaged picture
        ASSERT_GT(frames.size(), size_t(pictures_));
        EXPECT_EQ(frames.front().percent, 0);
        EXPECT_EQ(frames.back().percent, 100);
        // The last frame ends the bar's line, and the summary follows.
        EXPECT_NE(pieces.back().find("%"), std::string::npos);
        EXPECT_NE(pieces.back().find("\npicarta-build: wrote show.gba: "), std::string::npos);
        for (size_t i = 1; i < frames.size(); ++i) {
            EXPECT_GE(frames[i].percent, frames[i - 1].percent) << "frame " << i;
            EXPECT_LE(frames[i].pictures, pictures_) << "frame " << i;
        }
        EXPECT_EQ(frames.back().pictures, pictures_);
        // The bar goes up in the probe, in both passes of the build, and
        // not only at its end.
        int between = 0;
        for (const Frame& frame : frames) between += frame.percent > 0 && frame.percent < 100;
        EXPECT_GT(between, pictures_);

        // Named by path where it fits, else by base name, cut at its start
        // only when that is too long too; while the image is written, by
        // the image's name.
        bool sawPath = false, sawBase = false, sawCut = false;
        for (const Frame& frame : frames) {
            if (frame.name.empty() || frame.name == "show.gba") continue;
            bool known = false;
            for (const std::string& file : files_) {
                const std::string base = fs::path(file).filename().string();
                if (frame.name == file) {
                    sawPath = known = true;
                } else if (frame.name == base) {
                    sawBase = known = true;
                } else if (frame.name.rfind("...", 0) == 0 && frame.name.size() < base.size() &&
                           base.compare(base.size() - (frame.name.size() - 3), std::string::npos,
                                        frame.name, 3) == 0) {
                    sawCut = known = true;
                }
            }
            EXPECT_TRUE(known) << frame.name;
        }
        if (columns == 160) {
            EXPECT_TRUE(sawPath);
            EXPECT_FALSE(sawBase || sawCut);
        } else {
            EXPECT_FALSE(sawPath);
            EXPECT_TRUE(sawBase);
            EXPECT_TRUE(sawCut);
        }
    }
}

TEST_F(CliProgressTest, QuietDrawsNoBarAndATerminalTakesNoImage) {
    const TerminalRun quiet = runOnTerminal({"-q", "--viewer", "viewer.bin", "-o", "quiet.gba", files_[0]},
                                            dir_.path(), 80);
    EXPECT_EQ(quiet.exitCode, 0);
    EXPECT_EQ(quiet.output, "");

    const TerminalRun toTerminal =
        runOnTerminal({"--viewer", "viewer.bin", "-o", "-", files_[0]}, dir_.path(), 80);
    EXPECT_EQ(toTerminal.exitCode, 2);
    EXPECT_EQ(toTerminal.output,
              "picarta-build: standard output is a terminal; send the image to a file or a pipe, "
              "or give -o FILE\n");
}

TEST(ProgressFrame, FitsTheTerminalAndNamesTheFile) {
    struct Case {
        int percent, pictures;
        std::string path;
        int columns;
        std::string frame;
    } cases[] = {
        {0, 0, "a/b.jpg", 80, "[--------------------]   0% 0 pictures  a/b.jpg"},
        {50, 1, "a/b.jpg", 80, "[##########----------]  50% 1 picture  a/b.jpg"},
        {100, 999, "", 80, "[####################] 100% 999 pictures"},
        {100, 999, "", 200, "[########################] 100% 999 pictures"},
        {25, 3, "photos/holiday/beach.png", 40, "[##--------]  25% 3 pictures  beach.png"},
        {25, 3, "photos/holiday/a-rather-long-name.png", 40, "[##--------]  25% 3 pictures  ...me.png"},
        {25, 3, "photos/holiday/beach.png", 30, "[#------]  25% 3 pictures"},
        {25, 3, "x.png", 13, "[#----]  25%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        const std::string frame = cli::progressFrame(c.percent, c.pictures, c.path, c.columns);
        EXPECT_EQ(frame, c.frame);
        EXPECT_LE(frame.size(), size_t(c.columns - 1));
    }
}

// With --screens the one bar goes on over the screens: the image's line
// stands above it once the image is written, and the screens' line after
// its end.
TEST_F(CliProgressTest, TheBarGoesOnOverTheScreens) {
    std::vector<std::string> args = buildArgs();
    args.insert(args.begin(), {"--screens", "shots"});
    const TerminalRun run = runOnTerminal(args, dir_.path(), 160);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::vector<std::string> pieces = piecesOf(run.output);
    std::vector<Frame> frames;
    size_t imageLine = 0, screenFrames = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
        Frame frame;
        if (parseFrame(pieces[i], frame)) {
            if (!frames.empty()) {
                EXPECT_GE(frame.percent, frames.back().percent) << pieces[i];
            }
            frames.push_back(frame);
            if (frame.name == "shots") {
                EXPECT_GT(imageLine, 0u) << "a screen before the image was written";
                ++screenFrames;
            }
        } else if (pieces[i].rfind("picarta-build: wrote show.gba: ", 0) == 0) {
            imageLine = i;
            EXPECT_LT(frames.back().percent, 100) << "the bar ended with the image";
        }
    }
    EXPECT_GT(imageLine, 0u);
    EXPECT_EQ(screenFrames, size_t(pictures_));
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.back().percent, 100);
    EXPECT_NE(pieces.back().find("\npicarta-build: wrote 13 screens into shots"), std::string::npos)
        << pieces.back();
}

}  // namespace
}  // namespace picarta
