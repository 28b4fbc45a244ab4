// The machine's own file system, as the program opens every file through it.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "file_system.h"
#include "system_folders.h"
#include "test_support.h"
#include "utf8_path.h"

namespace picarta {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// The whole file read through `file`, or the reason it could not be.
std::string readAll(ReadableFile& file) {
    std::string text, error;
    std::vector<uint8_t> buffer(7);  // several reads for most files
    while (true) {
        size_t got = 0;
        if (!file.read(buffer, got, error)) return "failed: " + error;
        if (got == 0) return text;
        text.append(buffer.begin(), buffer.begin() + std::ptrdiff_t(got));
    }
}

void write(std::unique_ptr<WritableFile> file, const std::string& text) {
    ASSERT_NE(file, nullptr);
    std::string error;
    EXPECT_TRUE(file->write(bytesOf(text), error)) << error;
    EXPECT_TRUE(file->close(error)) << error;
}

// What Save and the cartridge writer rely on: a file gets exactly the name
// asked for, not one mangled through a code page, and reads back under it.
TEST(FileSystem, NamesOutsideTheNarrowCodePageWriteAndReadBack) {
    test::ScratchDir scratch;
    FileSystem& files = realFileSystem();
    const std::u8string leaf = u8"写真-ж-ü.jpg";
    const std::string name = utf8Of(scratch.path() / fs::path(leaf));
    bool exists = true;
    std::string error;
    write(files.createNew(name, exists, error), "picarta");
    EXPECT_FALSE(exists);

    std::vector<std::string> entries;
    for (const auto& entry : fs::directory_iterator(scratch.path()))
        entries.push_back(utf8Of(entry.path().filename()));
    EXPECT_EQ(entries, std::vector<std::string>{utf8Of(fs::path(leaf))});

    std::unique_ptr<ReadableFile> in = files.openRead(name, error);
    ASSERT_NE(in, nullptr) << error;
    uint64_t length = 0;
    EXPECT_TRUE(in->length(length, error));
    EXPECT_EQ(length, 7u);
    EXPECT_EQ(readAll(*in), "picarta");
    EXPECT_EQ(files.openRead(name + ".missing", error), nullptr);
    EXPECT_EQ(error, std::strerror(ENOENT));
    EXPECT_EQ(failureKindOf(error), FailureKind::NoSuchFile);
}

// createNew never opens what is there; createOrTruncate empties it.
TEST(FileSystem, CreatingANewFileAndWritingOverOne) {
    test::ScratchDir scratch;
    FileSystem& files = realFileSystem();
    const std::string path = scratch.file("out.jpg");
    std::string error;
    bool exists = false;
    write(files.createNew(path, exists, error), "first, longer text");
    EXPECT_EQ(files.createNew(path, exists, error), nullptr);
    EXPECT_TRUE(exists);
    EXPECT_EQ(test::readFile(path), bytesOf("first, longer text"));

    write(files.createOrTruncate(path, error), "second");
    EXPECT_EQ(test::readFile(path), bytesOf("second"));
    const std::string fresh = scratch.file("fresh.jpg");
    write(files.createOrTruncate(fresh, error), "new");
    EXPECT_EQ(test::readFile(fresh), bytesOf("new"));

    EXPECT_EQ(files.createOrTruncate(scratch.file("no-such-folder/x.jpg"), error), nullptr);
    EXPECT_EQ(failureKindOf(error), FailureKind::NoSuchFile) << error;
}

// openRead takes regular files only; openAnyKind opens what is there and
// leaves it to the reads.
TEST(FileSystem, KindsOfFileEachOpenTakes) {
    test::ScratchDir scratch;
    FileSystem& files = realFileSystem();
    const std::string folder = scratch.path().string();
    std::string error;
    EXPECT_EQ(files.openRead(folder, error), nullptr);
    EXPECT_EQ(error, IS_A_FOLDER);
    EXPECT_EQ(files.openAnyKind(scratch.file("missing.txt"), error), nullptr);
    EXPECT_EQ(failureKindOf(error), FailureKind::NoSuchFile) << error;
    test::writeFile(scratch.file("list.txt"), std::string("a.jpg\nb.jpg\n"));
    std::unique_ptr<ReadableFile> list = files.openAnyKind(scratch.file("list.txt"), error);
    ASSERT_NE(list, nullptr) << error;
    EXPECT_EQ(readAll(*list), "a.jpg\nb.jpg\n");
#ifndef _WIN32
    // A named pipe: refused by openRead without waiting for a writer; read
    // to its end by openAnyKind once one comes.
    const std::string pipe = scratch.file("pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EQ(files.openRead(pipe, error), nullptr);
    EXPECT_EQ(error, NOT_A_REGULAR_FILE);
    std::thread writer([&] { test::writeFile(pipe, std::string("c.jpg\n")); });
    std::unique_ptr<ReadableFile> piped = files.openAnyKind(pipe, error);
    ASSERT_NE(piped, nullptr) << error;
    EXPECT_EQ(readAll(*piped), "c.jpg\n");
    writer.join();
    // A folder opens here; its reads fail.
    std::unique_ptr<ReadableFile> opened = files.openAnyKind(folder, error);
    ASSERT_NE(opened, nullptr) << error;
    EXPECT_EQ(readAll(*opened), std::string("failed: ") + std::strerror(EISDIR));
#endif
}

// What examine tells: the kind, the identity, and for a regular file what
// tells one version of it from another.
TEST(FileSystem, ExamineTellsKindIdentityAndVersion) {
    test::ScratchDir scratch;
    FileSystem& files = realFileSystem();
    const std::string a = scratch.file("a.jpg"), b = scratch.file("b.jpg");
    test::writeFile(a, std::string("12345"));
    test::writeFile(b, std::string("12345"));
    FileFacts factsA, factsB, folder, missing, throughFile;
    std::string error;
    ASSERT_TRUE(files.examine(a, factsA, error)) << error;
    ASSERT_TRUE(files.examine(b, factsB, error)) << error;
    ASSERT_TRUE(files.examine(scratch.path().string(), folder, error)) << error;
    ASSERT_TRUE(files.examine(scratch.file("missing.jpg"), missing, error)) << error;
    ASSERT_TRUE(files.examine(a + "/inside", throughFile, error)) << error;
    EXPECT_EQ(factsA.kind, FileKind::Regular);
    EXPECT_EQ(factsA.length, 5u);
    EXPECT_NE(factsA.modified, 0);
    EXPECT_NE(factsA.changed, 0);
    EXPECT_FALSE(factsA.device == factsB.device && factsA.fileNumber == factsB.fileNumber);
    EXPECT_EQ(folder.kind, FileKind::Folder);
    EXPECT_EQ(missing.kind, FileKind::Missing);
    EXPECT_EQ(throughFile.kind, FileKind::Missing);

    // Written again, longer, it is the same file in another version.
    test::writeFile(a, std::string("1234567"));
    FileFacts again;
    ASSERT_TRUE(files.examine(a, again, error)) << error;
    EXPECT_EQ(again.length, 7u);
    EXPECT_EQ(again.device, factsA.device);
    EXPECT_EQ(again.fileNumber, factsA.fileNumber);
    uint64_t byName = 0;
    EXPECT_TRUE(files.length(a, byName, error));
    EXPECT_EQ(byName, 7u);
}

TEST(SystemFolders, EndInTheirSeparatorAndAreThere) {
    for (const std::string& folder : {executableFolder(), temporaryFolder()}) {
        SCOPED_TRACE(folder);
        ASSERT_FALSE(folder.empty());
        EXPECT_TRUE(folder.back() == '/' || folder.back() == '\\');
        EXPECT_TRUE(fs::is_directory(pathFromUtf8(folder)));
    }
    // Compared without its final separator, which the Windows build's
    // equivalent() does not take for a folder.
    EXPECT_TRUE(fs::equivalent(pathFromUtf8(executableFolder()).parent_path(),
                               test::buildDir() / "tests"))
        << executableFolder();
}

}  // namespace
}  // namespace picarta
