// A real build of many pictures stopped by SIGINT, SIGTERM or SIGHUP at
// several moments (while it probes and converts, while it puts the streams
// in their temporary files, while it writes the image): the folder then holds
// exactly what it held before, the earlier image included, and the program
// ends by that signal (status 130, 143, 129 to a shell). The moments are
// caught as the build creates its files, through inotify.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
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

// Waits until a file whose name starts with `prefix` is created in the
// watched folder; false when none comes within the time allowed.
class CreationWatch {
public:
    explicit CreationWatch(const fs::path& folder) {
        fd_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        if (fd_ >= 0) ::inotify_add_watch(fd_, folder.c_str(), IN_CREATE);
    }
    ~CreationWatch() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool ready() const { return fd_ >= 0; }
    bool waitFor(const std::string& prefix, std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        alignas(inotify_event) char buffer[4096];
        while (std::chrono::steady_clock::now() < end) {
            pollfd wait{fd_, POLLIN, 0};
            if (::poll(&wait, 1, 50) <= 0) continue;
            const ssize_t got = ::read(fd_, buffer, sizeof buffer);
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && std::string(event->name).rfind(prefix, 0) == 0) return true;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return false;
    }

private:
    int fd_ = -1;
};

class CliInterruptTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(dir_.path() / "out");
        // Converted pictures, and among them large ones that go in unchanged,
        // so that copying them makes both passes take a while.
        for (int i = 0; i < 80; ++i) {
            const std::string name = "p" + std::to_string(i);
            if (i % 25 == 10) {
                test::writeJpegFixture(dir_.file(name + ".jpg"), 240, 160, 90, i, 8u << 20);
                pictures_.push_back(name + ".jpg");
            } else {
                test::writePngFixture(dir_.file(name + ".png"), 320, 240, i);
                pictures_.push_back(name + ".png");
            }
        }
        test::writeFile(dir_.file("viewer.bin"), test::viewerStandIn(3000));
        test::writeFile(dir_.file("out/show.gba"), "the user's previous image");
    }

    test::ScratchDir dir_;
    std::vector<std::string> pictures_;
};

TEST_F(CliInterruptTest, EachSignalAtEachMomentLeavesTheFolderAsItWas) {
    struct Moment {
        const char* name;
        const char* created;  // the file whose creation marks the moment
    } moments[] = {
        {"while probing and converting", "_streams"},
        {"in the first pass", "_tmp.3"},
        {"while writing the image", "_tmp.gba"},
    };
    const FolderContents before = contentsOf(dir_.path() / "out");
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        for (const Moment& moment : moments) {
            SCOPED_TRACE(std::string(strsignal(signal)) + ", " + moment.name);
            CreationWatch watch(dir_.path() / "out");
            ASSERT_TRUE(watch.ready()) << std::strerror(errno);
            std::vector<std::string> args = {"-q", "-j2", "--viewer", "viewer.bin", "-o", "out/show.gba"};
            args.insert(args.end(), pictures_.begin(), pictures_.end());
            test::Process process(test::launchOf(test::picartaBuild(), args, dir_.path()));
            ASSERT_TRUE(process.started());
            const bool reached = watch.waitFor(moment.created, test::timeLimit(std::chrono::seconds(60)));
            ::kill(process.pid(), signal);
            const test::ProcessResult result = process.wait();
            ASSERT_TRUE(reached) << "the build did not get there: " << result.err;
            EXPECT_EQ(result.signal, signal) << "exit " << result.exitCode << ": " << result.err;
            EXPECT_EQ(result.err, "");
            EXPECT_EQ(contentsOf(dir_.path() / "out"), before);
        }
    }
}

// Under nohup a hang-up is ignored, and the build goes on to its image.
TEST_F(CliInterruptTest, AnIgnoredHangUpStaysIgnored) {
    CreationWatch watch(dir_.path() / "out");
    ASSERT_TRUE(watch.ready()) << std::strerror(errno);
    std::vector<std::string> args = {"-q", "-j2", "--viewer", "viewer.bin", "-o", "out/show.gba"};
    args.insert(args.end(), pictures_.begin(), pictures_.end());
    test::Launch launch = test::launchOf(test::picartaBuild(), args, dir_.path());
    launch.ignoredSignals = {SIGHUP};
    test::Process process(launch);
    ASSERT_TRUE(process.started());
    const bool reached = watch.waitFor("_tmp.3", test::timeLimit(std::chrono::seconds(60)));
    ::kill(process.pid(), SIGHUP);
    const test::ProcessResult result = process.wait();
    ASSERT_TRUE(reached) << result.err;
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(test::streamsOf(test::readFile(dir_.file("out/show.gba"))).size(), pictures_.size());
    EXPECT_EQ(contentsOf(dir_.path() / "out").size(), 1u);
}

}  // namespace
}  // namespace picarta
