/*
 * Gives tests scratch folders, whole-file reading and writing, folder snapshots, cartridge images
 * put together and taken apart, and ways to make writing fail for a while. ScratchDir,
 * FileSizeLimit and ReadOnlyFolder make their change in the constructor and undo it in the
 * destructor, so their scope sets how long it lasts. assembleCartridge() and streamsOf() share one
 * layout: the program up to 0x8000, a table of 1024 words, then the streams, with offsets counted
 * from 0x8000.
 */
#include "test_support.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef __linux__
#include <linux/fs.h>
#include <sys/ioctl.h>
#endif

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace picarta::test {

ScratchDir::ScratchDir() {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = std::filesystem::temp_directory_path() /
                         ("picarta-test-" + std::to_string(random()));
        // False means the name is already there, so another number is tried; other errors throw.
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a scratch folder");
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    // A test may have taken write permission from the folder, and remove_all could not empty it
    // then. The error_code forms are used because a destructor must not throw.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(path + ": cannot be opened");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) throw std::runtime_error(path + ": cannot be written");
}

void writeFile(const std::string& path, const std::string& text) {
    writeFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// Low byte first: 2E 00 00 EA reads as 0xEA00002E. The offset is not checked, so four bytes must
// be there.
uint32_t wordAt(const std::vector<uint8_t>& image, size_t offset) {
    return uint32_t(image[offset]) | uint32_t(image[offset + 1]) << 8 |
           uint32_t(image[offset + 2]) << 16 | uint32_t(image[offset + 3]) << 24;
}

FolderContents contentsOf(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    FolderContents files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        // Links come first because the two tests below follow them: a link to a folder would
        // otherwise be recorded as a folder.
        if (entry.is_symlink()) {
            const std::string target = fs::read_symlink(entry.path()).string();
            files[name] = std::vector<uint8_t>(target.begin(), target.end());
        } else if (entry.is_directory()) {
            files[name] = {'<', 'f', 'o', 'l', 'd', 'e', 'r', '>'};
        } else if (entry.is_regular_file()) {
            files[name] = readFile(entry.path().string());
        } else {
            files[name] = {'<', 's', 'p', 'e', 'c', 'i', 'a', 'l', '>'};
        }
    }
    return files;
}

std::vector<uint8_t> viewerStandIn(size_t length, uint8_t pattern) {
    // At least four bytes, so that the branch copied over the start fits.
    std::vector<uint8_t> bytes(std::max<size_t>(length, 4));
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * pattern + 1);
    // "b 0x080000C0", as a cartridge starts.
    const uint8_t branch[] = {0x2E, 0x00, 0x00, 0xEA};
    std::copy(std::begin(branch), std::end(branch), bytes.begin());
    return bytes;
}

std::vector<std::vector<uint8_t>> streamsOf(const std::vector<uint8_t>& image) {
    std::vector<std::vector<uint8_t>> streams;
    // 0x9000 is where the table ends; a shorter image has no full table and yields no streams.
    if (image.size() < 0x9000) return streams;
    uint32_t count = wordAt(image, 0x8FFC);
    for (uint32_t i = 0; i < count; ++i) {
        // A stream has no stored length: it ends where the next begins, and the last one runs to
        // the end of the image, any padding included.
        size_t begin = 0x8000 + size_t(wordAt(image, 0x8000 + 4 * i));
        size_t end =
            i + 1 < count ? 0x8000 + size_t(wordAt(image, 0x8000 + 4 * (i + 1))) : image.size();
        streams.emplace_back(image.begin() + long(begin), image.begin() + long(end));
    }
    return streams;
}

std::vector<uint8_t> assembleCartridge(const std::vector<uint8_t>& program,
                                       const std::vector<std::vector<uint8_t>>& streams) {
    std::vector<uint8_t> image(program);
    // Pads a short program with zeros and cuts a longer one, so the table starts at 0x8000 in
    // either case.
    image.resize(0x8000, 0);
    std::vector<uint32_t> table(1024, 0);
    // The first stream lies just behind the table of 1024 * 4 bytes. Streams of 10 and 20 bytes
    // get the offsets 0x1000 and 0x100A.
    uint32_t offset = 0x1000;
    for (size_t i = 0; i < streams.size() && i < 1023; ++i) {
        table[i] = offset;
        offset += uint32_t(streams[i].size());
    }
    table[1023] = uint32_t(streams.size());
    for (uint32_t word : table)
        for (int b = 0; b < 4; ++b) image.push_back(uint8_t(word >> (8 * b)));
    for (const auto& stream : streams) image.insert(image.end(), stream.begin(), stream.end());
    return image;
}

std::filesystem::path sourceDir() { return PICARTA_SOURCE_DIR; }
std::filesystem::path buildDir() { return PICARTA_BUILD_DIR; }

#ifndef _WIN32
FileSizeLimit::FileSizeLimit(uint64_t bytes) {
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0) return;
    saved_ = limit.rlim_cur;
    // Writing past the limit raises SIGXFSZ, which by default ends the process; ignored, it lets
    // the write fail with an error instead.
    savedHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    // Set before the limit is tried, because the signal handler has been replaced by now and must
    // be put back even if setrlimit fails.
    changed_ = true;
    // Only the soft limit is lowered, so the destructor can raise it again without privileges.
    limit.rlim_cur = bytes;
    active_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

FileSizeLimit::~FileSizeLimit() {
    if (!changed_) return;
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = saved_;
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, savedHandler_);
}
#endif

ReadOnlyFolder::ReadOnlyFolder(const std::string& path) : path_(path) {
#ifndef _WIN32
#ifdef __linux__
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int flags = 0;
    if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
        // Added to the flags just read, so that the folder's other flags survive.
        flags |= FS_IMMUTABLE_FL;
        immutable_ = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    if (fd >= 0) ::close(fd);
#endif
    // The fallback where the immutable flag cannot be set. Permission bits alone do not stop root.
    if (!immutable_) permissions_ = ::chmod(path.c_str(), 0555) == 0;
    // Whether it holds is seen only by trying.
    const std::string probe = path + "/probe";
    const int created = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (created >= 0) {
        ::close(created);
        ::unlink(probe.c_str());
    } else {
        // Keeps the system's own words for the refusal, which differ between an immutable folder
        // and a missing permission. errno must be read before another call changes it.
        refusal_ = std::strerror(errno);
    }
#endif
}

ReadOnlyFolder::~ReadOnlyFolder() {
#ifndef _WIN32
#ifdef __linux__
    // While the flag is set, not even root can delete from the folder, so this object must go
    // before the ScratchDir that holds the folder.
    if (immutable_) {
        const int fd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int flags = 0;
        if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        if (fd >= 0) ::close(fd);
    }
#endif
    if (permissions_) ::chmod(path_.c_str(), 0755);
#endif
}

}  // namespace picarta::test
