/*
 * Carries out the build's file operations on plain system descriptors and adds two helpers that
 * reach files only through the FileSystem interface. Opening or creating a file yields a
 * descriptor, which passes to a readable or writable object whose Descriptor member closes it at
 * the latest on destruction. System errors become text where they occur, and the helper that loads
 * a picture whole puts the path in front of them. On Windows, thin wrappers turn UTF-8 paths into
 * wide ones, so most of the class code is shared by both systems.
 */
#include "file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <system_error>

#include "utf8_path.h"
#endif

#include "decode_work.h"
#include "picture_limits.h"

namespace picarta {

namespace {

std::string reason(int code) { return std::strerror(code); }

#ifdef _WIN32
// Binary mode (no newline translation), not inherited, through the wide
// name so that every UTF-8 path opens.
int openFile(const std::string& path, int flags, int mode = 0) {
    return ::_wopen(pathFromUtf8(path).c_str(), flags | O_BINARY | O_NOINHERIT, mode);
}
int removeFile(const std::string& path) { return ::_wunlink(pathFromUtf8(path).c_str()); }
// The 64-bit variant also holds file sizes that do not fit in 32 bits.
int statFile(const std::string& path, struct _stat64& info) {
    return ::_wstat64(pathFromUtf8(path).c_str(), &info);
}
#else
int openFile(const std::string& path, int flags, int mode = 0) {
    // O_CLOEXEC keeps a program started during the run from inheriting the descriptor, as
    // O_NOINHERIT does in the Windows branch.
    return ::open(path.c_str(), flags | O_CLOEXEC, mode);
}
int removeFile(const std::string& path) { return ::unlink(path.c_str()); }
int statFile(const std::string& path, struct stat& info) { return ::stat(path.c_str(), &info); }
#endif

// The result is false in every case, so a caller can set the error and leave in one expression, as
// in `ok || fail(errno, error)`. The code comes in as an argument, so errno is read before the
// string work here can change it.
bool fail(int code, std::string& error) {
    error = reason(code);
    return false;
}

// An open descriptor, closed at the end unless close() has been called; the
// readable and the writable file both hold one.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would hold the same number and close it a second time, when it may already belong to
    // another file.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int fd() const { return fd_; }

    // The descriptor counts as closed even when ::close fails, so it is
    // never closed twice.
    bool close(std::string& error) {
        // A repeated call reports success, even when the first close failed: the error is given
        // once.
        if (fd_ < 0) return true;
        int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0 || fail(errno, error);
    }

private:
    int fd_;
};

class PosixReadableFile final : public ReadableFile {
public:
    explicit PosixReadableFile(int fd) : file_(fd) {}

    // One call may deliver fewer bytes than the buffer holds, so a caller that needs them all must
    // loop, as readPictureSource does. `got` stays 0 on failure too; only the return value tells
    // that apart from the end of the file.
    bool read(std::span<uint8_t> buffer, size_t& got, std::string& error) override {
        got = 0;
        if (file_.fd() < 0) return fail(EBADF, error);
        while (true) {
            ssize_t n = ::read(file_.fd(), buffer.data(), buffer.size());
            if (n >= 0) {
                got = size_t(n);
                return true;
            }
            // EINTR means a signal came before any byte was read, which is no fault of the file,
            // so the read is tried again.
            if (errno != EINTR) return fail(errno, error);
        }
    }

    bool length(uint64_t& bytes, std::string& error) override {
        struct stat info {};
        // With a closed descriptor fstat is not called and errno would be stale, so EBADF is
        // reported in its place.
        if (file_.fd() < 0 || ::fstat(file_.fd(), &info) != 0)
            return fail(file_.fd() < 0 ? EBADF : errno, error);
        bytes = uint64_t(info.st_size);
        return true;
    }

    bool close(std::string& error) override { return file_.close(error); }

private:
    Descriptor file_;
};

class PosixWritableFile final : public WritableFile {
public:
    explicit PosixWritableFile(int fd) : file_(fd) {}

    // The system may accept only part of the bytes, so the loop goes on from `done`: if 60 of 100
    // bytes are taken, the next call offers the 40 that start at offset 60. After a failure the
    // part already accepted stays in the file.
    bool write(std::span<const uint8_t> bytes, std::string& error) override {
        if (file_.fd() < 0) return fail(EBADF, error);
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::write(file_.fd(), bytes.data() + done, bytes.size() - done);
            if (n < 0) {
                if (errno == EINTR) continue;
                return fail(errno, error);
            }
            // A call that takes nothing yet reports no error would otherwise repeat forever; it is
            // treated as a full disk.
            if (n == 0) return fail(ENOSPC, error);
            done += size_t(n);
        }
        return true;
    }

    bool close(std::string& error) override { return file_.close(error); }

private:
    Descriptor file_;
};

class PosixFileSystem final : public FileSystem {
public:
    std::unique_ptr<ReadableFile> openRead(const std::string& path, std::string& error) override {
        int fd = openFile(path, O_RDONLY);
        if (fd < 0) {
            // Saved at once, because the stat call below may overwrite errno.
            const int code = errno;
#ifdef _WIN32
            // Windows refuses to open a folder with "Permission denied";
            // say what it is, as on other systems.
            struct _stat64 folder {};
            if (code == EACCES && statFile(path, folder) == 0 && (folder.st_mode & S_IFMT) == S_IFDIR) {
                error = "is a folder";
                return nullptr;
            }
#endif
            error = reason(code);
            return nullptr;
        }
        // The check is made on the open descriptor and not on the path, so it describes the very
        // file that will be read. Until the object below takes `fd` over, an early exit has to
        // close it by hand.
        struct stat info {};
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            error = S_ISDIR(info.st_mode) ? "is a folder" : "is not a regular file";
            ::close(fd);
            return nullptr;
        }
        return std::make_unique<PosixReadableFile>(fd);
    }

    std::unique_ptr<WritableFile> createNew(const std::string& path, bool& exists,
                                            std::string& error) override {
        exists = false;
        // O_EXCL makes the test for an existing name and the creation a single step, so two
        // processes cannot both obtain the same name.
        int fd = openFile(path, O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (fd < 0) {
            exists = errno == EEXIST;
            error = reason(errno);
            return nullptr;
        }
        return std::make_unique<PosixWritableFile>(fd);
    }

    bool remove(const std::string& path, std::string& error) override {
        if (removeFile(path) == 0) return true;
        error = reason(errno);
        return false;
    }

    bool rename(const std::string& from, const std::string& to, std::string& error) override {
#ifdef _WIN32
        // Windows' rename refuses an existing target; the image the user
        // chose to replace must be replaced, as on POSIX.
        if (::MoveFileExW(pathFromUtf8(from).c_str(), pathFromUtf8(to).c_str(),
                          MOVEFILE_REPLACE_EXISTING))
            return true;
        error = std::system_category().message(int(::GetLastError()));
        return false;
#else
        // POSIX rename replaces an existing target in one step, but fails when the two names lie
        // on different file systems.
        if (std::rename(from.c_str(), to.c_str()) == 0) return true;
        error = reason(errno);
        return false;
#endif
    }

    bool length(const std::string& path, uint64_t& bytes, std::string& error) override {
#ifdef _WIN32
        struct _stat64 info {};
#else
        struct stat info {};
#endif
        if (statFile(path, info) != 0) {
            error = reason(errno);
            return false;
        }
        bytes = uint64_t(info.st_size);
        return true;
    }
};

}  // namespace

FileSystem& realFileSystem() {
    // Initialised once, on the first call, even if several threads arrive together. The class has
    // no fields, so the threads share no state through it.
    static PosixFileSystem fileSystem;
    return fileSystem;
}

// `length` and `bytes` may already have changed when this returns false, so they count only after
// true. The early returns leave closing to the file object's destructor.
bool readPictureSource(FileSystem& fileSystem, const std::string& path, uint64_t& length,
                       std::vector<uint8_t>& bytes, std::string& error) {
    std::string reason;
    std::unique_ptr<ReadableFile> file = fileSystem.openRead(path, reason);
    if (!file) {
        error = path + ": cannot be opened (" + reason + ")";
        return false;
    }
    if (!file->length(length, reason)) {
        error = path + ": its length cannot be read (" + reason + ")";
        return false;
    }
    // Tested before the resize, so neither the allocation nor the cast to size_t meets a length
    // above the limit.
    if (length > MAX_PICTURE_FILE_BYTES) {
        error = path + ": is larger than " + std::to_string(MAX_PICTURE_FILE_BYTES) + " bytes";
        return false;
    }
    try {
        bytes.resize(size_t(length));
    } catch (const std::bad_alloc&) {
        error = path + ": is too large to read into memory";
        return false;
    }
    // Exactly the length found on opening, as a load by name reads it.
    size_t filled = 0;
    // An empty file skips the loop and succeeds with no bytes; one that grows meanwhile is read
    // only up to the recorded length.
    while (filled < bytes.size()) {
        size_t got = 0;
        if (!file->read(std::span(bytes).subspan(filled), got, reason)) {
            error = path + ": could not be read (" + reason + ")";
            return false;
        }
        // The file became shorter after it was measured; without this test the loop would never
        // end.
        if (got == 0) {
            error = path + ": could not be read (it ended before its length)";
            return false;
        }
        filled += got;
    }
    // Every byte is in: a failing close loses nothing.
    file->close(reason);
    return true;
}

uintmax_t estimatedDecodeWork(FileSystem& fileSystem, const std::string& path) {
    std::string ignored;
    std::unique_ptr<ReadableFile> file = fileSystem.openRead(path, ignored);
    uint64_t length = 0;
    if (!file || !file->length(length, ignored)) return 0;
    // This picks the overload that takes a reading function and a length, so the function does not
    // call itself.
    return estimatedDecodeWork(
        [&](std::span<uint8_t> buffer) {
            // The callback can return only a byte count, so a read error looks like the end of the
            // file to the estimator.
            size_t got = 0;
            return file->read(buffer, got, ignored) ? got : 0;
        },
        length);
}

}  // namespace picarta
