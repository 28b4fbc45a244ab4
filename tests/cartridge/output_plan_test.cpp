// Where an image may go: what is refused before any work (one of the
// inputs however named, what is no regular file, a folder that is not
// there), where a symbolic link leads, and how failures of the run's own
// files are told.
#include "output_plan.h"
#include "path_names.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "build_run.h"
#include "test_support.h"

namespace picarta {
namespace {

namespace fs = std::filesystem;

class OutputPlanTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(dir_.path() / "pictures");
        test::writeFile(picture_, "a picture");
        test::writeFile(viewer_, "a viewer");
        inputs_ = {{picture_, "picture"}, {viewer_, "viewer program"}};
    }
    std::string file(const std::string& name) const { return dir_.file(name); }
    bool plan(const std::string& output) {
        error_.clear();
        return planOutput(realFileSystem(), output, inputs_, plan_, refusal_, error_);
    }

    test::ScratchDir dir_;
    std::string picture_ = dir_.file("pictures/a.jpg");
    std::string viewer_ = dir_.file("main.bin");
    std::vector<BuildInput> inputs_;
    OutputPlan plan_;
    OutputRefusal refusal_ = OutputRefusal::None;
    std::string error_;
};

TEST_F(OutputPlanTest, ANewOrExistingFileIsPlannedInItsFolder) {
    ASSERT_TRUE(plan(file("show.gba"))) << error_;
    EXPECT_EQ(plan_.imagePath, file("show.gba"));
    EXPECT_EQ(plan_.targetPath, file("show.gba"));
    EXPECT_EQ(plan_.folder, (dir_.path() / "").string());
    EXPECT_EQ(plan_.folderName(), dir_.path().string());
    EXPECT_EQ(plan_.imageName(), "show.gba");
    EXPECT_FALSE(plan_.replaces);

    test::writeFile(file("show.gba"), "an earlier image");
    fs::permissions(file("show.gba"), fs::perms(0640));
    ASSERT_TRUE(plan(file("show.gba"))) << error_;
    EXPECT_TRUE(plan_.replaces);
#ifndef _WIN32
    EXPECT_EQ(plan_.permissions, 0640u);
#endif

    // A bare name lies in the current folder.
    ASSERT_TRUE(plan("bare.gba")) << error_;
    EXPECT_EQ(plan_.folder, "");
    EXPECT_EQ(plan_.folderName(), ".");
}

TEST_F(OutputPlanTest, AnInputIsRefusedHoweverItIsNamed) {
    struct Case {
        std::string output;
        std::string error;
    } cases[] = {
        {picture_, picture_ + ": is the same file as the picture " + picture_},
        {file("pictures/../pictures/a.jpg"),
         file("pictures/../pictures/a.jpg") + ": is the same file as the picture " + picture_},
        {viewer_, viewer_ + ": is the same file as the viewer program " + viewer_},
        {file("hard.gba"), file("hard.gba") + ": is the same file as the picture " + picture_},
#ifndef _WIN32
        {file("soft.gba"), file("soft.gba") + ": is the same file as the viewer program " + viewer_},
#endif
    };
    fs::create_hard_link(picture_, file("hard.gba"));
#ifndef _WIN32
    fs::create_symlink("main.bin", file("soft.gba"));
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        EXPECT_FALSE(plan(c.output));
        EXPECT_EQ(refusal_, OutputRefusal::IsAnInput);
        EXPECT_EQ(error_, c.error);
    }
    // Inputs that are not there are no one's output.
    inputs_.push_back({file("gone.jpg"), "picture"});
    EXPECT_TRUE(plan(file("new.gba"))) << error_;
}

TEST_F(OutputPlanTest, WhatIsNoRegularFileIsRefused) {
    fs::create_directory(file("outdir"));
    struct Case {
        std::string output;
        OutputRefusal refusal;
        std::string error;
    } cases[] = {
        {file("outdir"), OutputRefusal::NotAFile, file("outdir") + ": is a folder"},
        {file("outdir/"), OutputRefusal::NotAFile, file("outdir/") + ": is a folder"},
        {file("nodir/sub/out.gba"), OutputRefusal::FolderMissing, file("nodir/sub") + ": folder does not exist"},
        {file("missing/"), OutputRefusal::FolderMissing, file("missing") + ": folder does not exist"},
        {viewer_ + "/", OutputRefusal::FolderMissing, viewer_ + ": is not a folder"},
        {file("main.bin/out.gba"), OutputRefusal::FolderMissing, viewer_ + ": is not a folder"},
#ifndef _WIN32
        {file("fifo"), OutputRefusal::NotAFile, file("fifo") + ": is a named pipe, not a file"},
        {file("socket"), OutputRefusal::NotAFile, file("socket") + ": is a socket, not a file"},
        {file("loop.gba"), OutputRefusal::NotAFile,
         file("loop.gba") + ": is a symbolic link that leads through more than 40 others"},
#endif
    };
#ifndef _WIN32
    ASSERT_EQ(::mkfifo(file("fifo").c_str(), 0644), 0) << std::strerror(errno);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", file("socket").c_str());
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0)
        << std::strerror(errno);
    fs::create_symlink("loop.gba", file("loop.gba"));
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        EXPECT_FALSE(plan(c.output));
        EXPECT_EQ(refusal_, c.refusal);
        EXPECT_EQ(error_, c.error);
    }
#ifndef _WIN32
    ::close(sock);
#endif
}

#ifndef _WIN32
// A device node made here, as the system's own would be (the null device's
// numbers); making one needs the right to.
TEST_F(OutputPlanTest, ADeviceNodeIsRefused) {
    const std::string node = file("device");
    if (::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        GTEST_SKIP() << "no device node can be made here: " << std::strerror(errno);
    EXPECT_FALSE(plan(node));
    EXPECT_EQ(refusal_, OutputRefusal::NotAFile);
    EXPECT_EQ(error_, node + ": is a device, not a file");
    EXPECT_FALSE(plan("/dev/null"));
    EXPECT_EQ(error_, "/dev/null: is a device, not a file");
}

TEST_F(OutputPlanTest, ALinkLeadsToTheFileItNames) {
    fs::create_directory(file("real"));
    fs::create_directory(file("links"));
    struct Case {
        const char* link;
        const char* target;  // as stored
        std::string planned;
        bool replaces;
    } cases[] = {
        {"links/relative.gba", "../real/show.gba", file("links/../real/show.gba"), true},
        {"links/absolute.gba", "", file("real/show.gba"), true},
        // A chain: each link's target counts from that link's folder.
        {"links/chain.gba", "relative.gba", file("links/../real/show.gba"), true},
        // A link to nothing yet: the image is made where it points.
        {"links/dangling.gba", "../real/new.gba", file("links/../real/new.gba"), false},
    };
    test::writeFile(file("real/show.gba"), "the image the link names");
    fs::permissions(file("real/show.gba"), fs::perms(0600));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        fs::create_symlink(*c.target != '\0' ? std::string(c.target) : file("real/show.gba"),
                           file(c.link));
        ASSERT_TRUE(plan(file(c.link))) << error_;
        EXPECT_EQ(plan_.imagePath, file(c.link));
        EXPECT_EQ(plan_.targetPath, c.planned);
        EXPECT_EQ(plan_.folder, folderOf(c.planned));
        EXPECT_EQ(plan_.imageName(), fs::path(c.link).filename().string());
        EXPECT_EQ(plan_.replaces, c.replaces);
        if (c.replaces) {
            EXPECT_EQ(plan_.permissions, 0600u);
        }
    }
}
#endif

TEST(OutputPlanWording, FailuresOfOwnFilesAreToldInTheUsersTerms) {
    OutputPlan plan;
    plan.imagePath = "full/show.gba";
    plan.targetPath = plan.imagePath;
    plan.folder = "full/";
    struct Case {
        bool creating;
        int code;  // the reason is the C library's text for it
        std::string message;
    } cases[] = {
        {true, ENOENT, "full: folder does not exist"},
        {true, ENOTDIR, "full: is not a folder"},
        {true, EACCES, "full: cannot create files in this folder (Permission denied)"},
        {true, EROFS, "full: cannot create files in this folder (Read-only file system)"},
        {true, EIO, "full: cannot create files in this folder (Input/output error)"},
        {true, ENOSPC, "full: no space left on the disk for show.gba (needs about 1.0 MB)"},
        {false, ENOSPC, "full: no space left on the disk for show.gba (needs about 1.0 MB)"},
#ifdef EDQUOT
        {false, EDQUOT, "full: no space left on the disk for show.gba (needs about 1.0 MB)"},
#endif
        {false, EFBIG, "full/show.gba: could not be written (File too large)"},
        {false, EIO, "full/show.gba: could not be written (Input/output error)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const std::string reason = std::strerror(c.code);
        EXPECT_EQ(c.creating ? plan.cannotCreate(reason, 1'024'000) : plan.cannotWrite(reason, 1'024'000),
                  c.message);
    }
    // The image sent to a stream is named as the stream.
    OutputPlan stream;
    std::string error;
    ASSERT_TRUE(planStreamOutput(realFileSystem(), "standard output", "", stream, error)) << error;
    EXPECT_EQ(stream.cannotWrite(std::strerror(ENOSPC), 36864),
              ".: no space left on the disk for standard output (needs about 37 KB)");
    EXPECT_FALSE(planStreamOutput(realFileSystem(), "standard output", "no/such/folder/", stream, error));
    EXPECT_EQ(error, "no/such/folder: folder does not exist");
}

TEST(OutputPlanWording, RoughSizes) {
    struct Case {
        uint64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0 bytes"},         {999, "999 bytes"},       {1000, "1 KB"},
        {36864, "37 KB"},       {999499, "999 KB"},       {999500, "1.0 MB"},
        {1024000, "1.0 MB"},    {33554432, "33.6 MB"},    {999949999, "999.9 MB"},
        {999950000, "1.0 GB"},  {4294967296, "4.3 GB"},
    };
    for (const Case& c : cases) EXPECT_EQ(roughSize(c.bytes), c.text) << c.bytes;
}

}  // namespace
}  // namespace picarta
