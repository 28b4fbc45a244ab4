#pragma once
// Small helpers shared by the test suites: scratch folders, whole-file I/O
// and reading a cartridge image back.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace picarta::test {

// A fresh empty folder under the system's temporary folder, removed with
// everything in it when the object goes out of scope.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

std::vector<uint8_t> readFile(const std::string& path);
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes);
void writeFile(const std::string& path, const std::string& text);

// Every file under `folder` with its bytes ("<folder>" for a folder, the
// target for a link, "<special>" for anything else), by its path from
// `folder`: what a test compares to see that nothing was added, removed or
// changed.
using FolderContents = std::map<std::string, std::vector<uint8_t>>;
FolderContents contentsOf(const std::filesystem::path& folder);

// The little-endian word at `offset` of a cartridge image.
uint32_t wordAt(const std::vector<uint8_t>& image, size_t offset);
// The streams of a cartridge image, read back through its table (offsets
// from 0x8000 at 0x8000, the count at 0x8FFC); none for an image too short
// to hold the table.
std::vector<std::vector<uint8_t>> streamsOf(const std::vector<uint8_t>& image);

// A cartridge image laid out as the build lays it out: `program` at 0,
// zeros up to 0x8000, the 1024-word table (offsets from the table's start,
// the count in word 1023), then the streams back to back.
std::vector<uint8_t> assembleCartridge(const std::vector<uint8_t>& program,
                                       const std::vector<std::vector<uint8_t>>& streams);

// A stand-in for the viewer program, `length` bytes (at least 4): the ARM
// branch every handheld program opens with, then bytes of `pattern` (byte i
// is i * pattern + 1, cut to 8 bits).
std::vector<uint8_t> viewerStandIn(size_t length, uint8_t pattern = 7);

// Every wall-clock bound of a test, for work that must finish or happen
// quickly: `limit` as stated for a normal build, PICARTA_TIME_SCALE times
// that in a build that runs slower (the sanitizers'; tests/CMakeLists.txt).
inline std::chrono::milliseconds timeLimit(std::chrono::milliseconds limit) {
    return limit * PICARTA_TIME_SCALE;
}

#ifndef _WIN32
// Lowers the process's file size limit to `bytes` (programs it starts
// inherit it) and ignores SIGXFSZ, so that a write past the limit fails
// with "File too large" as on a full disk; both are put back when the
// object goes. active() is false when the limit could not be set.
class FileSizeLimit {
public:
    explicit FileSizeLimit(uint64_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool active() const { return active_; }

private:
    uint64_t saved_ = 0;
    void (*savedHandler_)(int) = nullptr;  // SIG_DFL is null too
    bool changed_ = false;
    bool active_ = false;
};
#endif

// A folder in which nobody can create files, root included: the immutable
// attribute where the file system and our rights allow it, else the
// permission bits (which hold for other users only). Undone on destruction,
// so the scratch folder can be removed.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const std::string& path);
    ~ReadOnlyFolder();
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    // The system's reason for refusing a new file; empty when one could be made.
    const std::string& refusal() const { return refusal_; }
    const char* how() const { return immutable_ ? "immutable attribute" : "permission bits"; }

private:
    std::string path_;
    bool immutable_ = false;
    bool permissions_ = false;
    std::string refusal_;
};

// Folders of the source tree and of the build tree.
std::filesystem::path sourceDir();
std::filesystem::path buildDir();

}  // namespace picarta::test
