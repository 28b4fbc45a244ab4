/*
 * Reaches files through system descriptors, with POSIX calls or their Windows counterparts behind
 * a few small helpers. PosixFileSystem opens a path and wraps the descriptor in a readable or
 * writable object, whose Descriptor closes it once, on request or when the object dies. Failures
 * come back as false or null with a text in the error string, and failureKindOf turns the system's
 * wording back into a kind. readInto and createUnusedFile work through the interfaces alone, so
 * they serve another FileSystem as well.
 */
#include "file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <io.h>
#include <windows.h>

#include <system_error>

#include "utf8_path.h"
#endif

namespace picarta {

namespace {

// failureKindOf compares against this same strerror text, so wording added here would turn its
// answers into Other.
std::string reason(int code) { return std::strerror(code); }

#ifdef _WIN32
// Binary mode (no newline translation), not inherited, through the wide
// name so that every UTF-8 path opens.
int openFile(const std::string& path, int flags, int mode = 0) {
    return ::_wopen(pathFromUtf8(path).c_str(), flags | O_BINARY | O_NOINHERIT, mode);
}
int removeFile(const std::string& path) { return ::_wunlink(pathFromUtf8(path).c_str()); }
int makeFolder(const std::string& path) { return ::_wmkdir(pathFromUtf8(path).c_str()); }
using FileStatus = struct _stat64;
int statFile(const std::string& path, FileStatus& info) {
    return ::_wstat64(pathFromUtf8(path).c_str(), &info);
}
// The plain fstat there holds a 32-bit size.
using OpenFileStatus = struct _stat64;
int statOpenFile(int fd, OpenFileStatus& info) { return ::_fstat64(fd, &info); }
// Windows opens the standard streams in text mode, which would turn a written line feed into two
// bytes and so spoil binary data.
void useBinaryMode(int fd) { ::_setmode(fd, _O_BINARY); }
#else
int openFile(const std::string& path, int flags, int mode = 0) {
    return ::open(path.c_str(), flags | O_CLOEXEC, mode);
}
int removeFile(const std::string& path) { return ::unlink(path.c_str()); }
// The process's umask takes bits away from 0777, so the folder usually ends up with fewer
// permissions.
int makeFolder(const std::string& path) { return ::mkdir(path.c_str(), 0777); }
using FileStatus = struct stat;
int statFile(const std::string& path, FileStatus& info) { return ::stat(path.c_str(), &info); }
using OpenFileStatus = struct stat;
int statOpenFile(int fd, OpenFileStatus& info) { return ::fstat(fd, &info); }
void useBinaryMode(int) {}
#endif

// The code is passed by value, so errno is read before building the text can change it. The
// constant false lets callers fail in one return statement.
bool fail(int code, std::string& error) {
    error = reason(code);
    return false;
}

// An open descriptor, closed at the end unless close() has been called; the
// readable and the writable file both hold one.
// A standard stream's descriptor is only let go of: the process keeps it.
class Descriptor {
public:
    // File descriptors are closed by this class; Process ones are merely forgotten, since other
    // code may still use the stream.
    enum class Owner { File, Process };
    explicit Descriptor(int fd, Owner owner) : fd_(fd), owner_(owner) {}
    ~Descriptor() {
        if (fd_ >= 0 && owner_ == Owner::File) ::close(fd_);
    }
    // A copy would close the same number a second time, perhaps after the system has given it to
    // another file.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int fd() const { return fd_; }

    // The descriptor counts as closed even when ::close fails, so it is
    // never closed twice.
    bool close(std::string& error) {
        // Closing again is a success that does nothing, so an explicit close and the destructor do
        // not get in each other's way.
        if (fd_ < 0) return true;
        int fd = fd_;
        fd_ = -1;
        return owner_ == Owner::Process || ::close(fd) == 0 || fail(errno, error);
    }

private:
    int fd_;
    Owner owner_;
};

class PosixReadableFile final : public ReadableFile {
public:
    explicit PosixReadableFile(int fd, Descriptor::Owner owner = Descriptor::Owner::File)
        : file_(fd, owner) {}

    // Makes one successful read, which may bring fewer bytes than asked for. For a buffer that is
    // not empty, true with got at 0 means the end of the file; readInto relies on that.
    bool read(std::span<uint8_t> buffer, size_t& got, std::string& error) override {
        got = 0;
        if (file_.fd() < 0) return fail(EBADF, error);
        while (true) {
            ssize_t n = ::read(file_.fd(), buffer.data(), buffer.size());
            if (n >= 0) {
                got = size_t(n);
                return true;
            }
            // A signal may interrupt the call before any byte has come; that is no failure, so the
            // read is tried again.
            if (errno != EINTR) return fail(errno, error);
        }
    }

    bool length(uint64_t& bytes, std::string& error) override {
        OpenFileStatus info{};
        // A closed file has set no errno of its own, so EBADF stands in for it in the message.
        if (file_.fd() < 0 || statOpenFile(file_.fd(), info) != 0)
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
    explicit PosixWritableFile(int fd, Descriptor::Owner owner = Descriptor::Owner::File)
        : file_(fd, owner) {}

    // Returns true once the whole span is written. The system may take part of it: of 10000 bytes
    // it might accept 4096, and the next turn then starts at offset 4096 with 5904 left. After a
    // failure, the part already accepted stays in the file.
    bool write(std::span<const uint8_t> bytes, std::string& error) override {
        if (file_.fd() < 0) return fail(EBADF, error);
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::write(file_.fd(), bytes.data() + done, bytes.size() - done);
            if (n < 0) {
                if (errno == EINTR) continue;
                return fail(errno, error);
            }
            // No progress without an error would keep this loop turning forever, so it is reported
            // as a full disk.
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
#ifdef _WIN32
        int fd = openFile(path, O_RDONLY);
#else
        // Without O_NONBLOCK, opening a named pipe waits for a writer.
        int fd = openFile(path, O_RDONLY | O_NONBLOCK);
#endif
        if (fd < 0) {
            // Saved at once, because the statFile call below may overwrite errno before the reason
            // is made.
            const int code = errno;
#ifdef _WIN32
            // Windows refuses to open a folder with "Permission denied";
            // say what it is, as on other systems.
            FileStatus folder{};
            if (code == EACCES && statFile(path, folder) == 0 && (folder.st_mode & S_IFMT) == S_IFDIR) {
                error = IS_A_FOLDER;
                return nullptr;
            }
#endif
            error = reason(code);
            return nullptr;
        }
        // The open descriptor is examined, not the path, so the file checked is the one that will
        // be read even if the name is given to another file meanwhile.
        OpenFileStatus info{};
        if (statOpenFile(fd, info) != 0 || !S_ISREG(info.st_mode)) {
            error = S_ISDIR(info.st_mode) ? IS_A_FOLDER : NOT_A_REGULAR_FILE;
            ::close(fd);
            return nullptr;
        }
#ifndef _WIN32
        // The flag was needed just for opening. It is removed while the others are kept, so that
        // later reads behave as on an ordinary descriptor.
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
            error = reason(errno);
            ::close(fd);
            return nullptr;
        }
#endif
        return std::make_unique<PosixReadableFile>(fd);
    }

    // Accepts pipes and devices too, as it checks no kind. The open is a blocking one: a named
    // pipe makes it wait until a writer appears.
    std::unique_ptr<ReadableFile> openAnyKind(const std::string& path, std::string& error) override {
        const int fd = openFile(path, O_RDONLY);
        if (fd < 0) {
            error = reason(errno);
            return nullptr;
        }
        return std::make_unique<PosixReadableFile>(fd);
    }

    std::unique_ptr<WritableFile> createNew(const std::string& path, bool& exists,
                                            std::string& error) override {
        exists = false;
        // O_EXCL makes the test for an existing name and the creation one step, so two programs
        // cannot both believe they created the file. A separate check beforehand would leave a gap
        // between the two.
        int fd = openFile(path, O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (fd < 0) {
            // Tells a taken name from other failures; createUnusedFile tries its next name on this
            // alone. The error text is filled in both cases.
            exists = errno == EEXIST;
            error = reason(errno);
            return nullptr;
        }
        return std::make_unique<PosixWritableFile>(fd);
    }

    std::unique_ptr<WritableFile> createOrTruncate(const std::string& path,
                                                   std::string& error) override {
        // An existing file loses its contents here, before the first write, but keeps its
        // permissions; 0666, less the umask, applies to a new file.
        const int fd = openFile(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (fd < 0) {
            error = reason(errno);
            return nullptr;
        }
        return std::make_unique<PosixWritableFile>(fd);
    }

    bool createFolder(const std::string& path, bool& exists, std::string& error) override {
        exists = false;
        if (makeFolder(path) == 0) return true;
        // The taken name need not be a folder: a plain file there gives EEXIST as well.
        exists = errno == EEXIST;
        error = reason(errno);
        return false;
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
        // Takes the place of an existing target file in one step. Both names must lie on the same
        // file system, or the call fails and nothing is copied.
        if (std::rename(from.c_str(), to.c_str()) == 0) return true;
        error = reason(errno);
        return false;
#endif
    }

    bool length(const std::string& path, uint64_t& bytes, std::string& error) override {
        FileStatus info{};
        if (statFile(path, info) != 0) {
            error = reason(errno);
            return false;
        }
        bytes = uint64_t(info.st_size);
        return true;
    }

    bool examine(const std::string& path, FileFacts& facts, std::string& error) override {
        facts = FileFacts{};
        FileStatus info{};
        if (statFile(path, info) != 0) {
            // A missing name is an answer, not a failure: true comes back with the facts at their
            // defaults. ENOTDIR is the case where a part of the path before the last is no folder.
            if (errno == ENOENT || errno == ENOTDIR) return true;
            error = reason(errno);
            return false;
        }
        facts.kind = kindOf(info.st_mode);
        // Drops the file type and keeps the permission bits with setuid, setgid and sticky: mode
        // 0100644 becomes 0644.
        facts.permissions = uint32_t(info.st_mode) & 07777;
#ifdef _WIN32
        // Windows' stat numbers no files and keeps times in seconds: the
        // volume, the file index and the file times say which file, in which
        // version, a path names.
        if (facts.kind == FileKind::Regular && !windowsFileIdentity(path, facts, error)) return false;
#else
        facts.device = uint64_t(info.st_dev);
        facts.fileNumber = uint64_t(info.st_ino);
        if (facts.kind == FileKind::Regular) {
            facts.length = uint64_t(info.st_size);
            // Nanoseconds since the epoch: 5 s and 20 ns become 5000000020. Widening comes before
            // the multiplication, which would overflow 32 bits.
            facts.modified = int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
            facts.changed = int64_t(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
        }
#endif
        return true;
    }

    // True with isLink false covers both a missing name and one that is no link; false means that
    // the link could not be examined or read. The target is given as stored, not resolved against
    // the link's folder.
    bool readLink(const std::string& path, bool& isLink, std::string& target,
                  std::string& error) override {
        isLink = false;
        target.clear();
#ifdef _WIN32
        std::error_code code;
        const std::filesystem::path name = pathFromUtf8(path);
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(name, code))) return true;
        const std::filesystem::path stored = std::filesystem::read_symlink(name, code);
        if (code) {
            error = code.message();
            return false;
        }
        target = utf8Of(stored);
        isLink = true;
        return true;
#else
        struct stat info {};
        // lstat looks at the link itself; stat would follow it and never report a link.
        if (::lstat(path.c_str(), &info) != 0) {
            if (errno == ENOENT || errno == ENOTDIR) return true;
            error = reason(errno);
            return false;
        }
        if (!S_ISLNK(info.st_mode)) return true;
        // The link's length may change between the two calls: read until the
        // whole target fits.
        std::vector<char> buffer(size_t(info.st_size) + 2);
        while (true) {
            const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
            if (n < 0) {
                error = reason(errno);
                return false;
            }
            // readlink cuts a long target without saying so, so a full buffer proves nothing and
            // one spare byte must remain. With a size of 5 the buffer has 7 bytes; if the target
            // has grown to 9, the first call fills all 7, and the next, with 14, returns 9 and
            // ends the loop.
            if (size_t(n) < buffer.size()) {
                target.assign(buffer.data(), size_t(n));
                isLink = true;
                return true;
            }
            buffer.resize(buffer.size() * 2);
        }
#endif
    }

    bool setPermissions(const std::string& path, uint32_t permissions, std::string& error) override {
#ifdef _WIN32
        // Windows keeps only whether a file may be written.
        const int mode = (permissions & 0200) != 0 ? (_S_IREAD | _S_IWRITE) : _S_IREAD;
        if (::_wchmod(pathFromUtf8(path).c_str(), mode) == 0) return true;
#else
        if (::chmod(path.c_str(), mode_t(permissions & 07777)) == 0) return true;
#endif
        error = reason(errno);
        return false;
    }

private:
    static FileKind kindOf(unsigned mode) {
        // The type is a number within the masked bits, not a flag of its own, so it has to be
        // compared whole.
        switch (mode & S_IFMT) {
            case S_IFREG: return FileKind::Regular;
            case S_IFDIR: return FileKind::Folder;
            case S_IFCHR: return FileKind::Device;
#ifdef S_IFBLK
            case S_IFBLK: return FileKind::Device;
#endif
#ifdef S_IFIFO
            case S_IFIFO: return FileKind::Pipe;
#endif
#ifdef S_IFSOCK
            case S_IFSOCK: return FileKind::Socket;
#endif
            default: return FileKind::Other;
        }
    }

#ifdef _WIN32
    static bool windowsFileIdentity(const std::string& path, FileFacts& facts, std::string& error) {
        // Access 0 asks for the file's attributes without the right to read its contents, and the
        // sharing flags let others go on reading, writing or deleting it.
        HANDLE file = ::CreateFileW(pathFromUtf8(path).c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            error = std::system_category().message(int(::GetLastError()));
            return false;
        }
        BY_HANDLE_FILE_INFORMATION info{};
        const bool known = ::GetFileInformationByHandle(file, &info) != 0;
        // The error is fetched before CloseHandle, which could replace it.
        if (!known) error = std::system_category().message(int(::GetLastError()));
        ::CloseHandle(file);
        if (!known) return false;
        // The high half is widened before the shift, which would otherwise push it out of 32 bits:
        // join(1, 5) is 4294967301.
        auto join = [](DWORD high, DWORD low) { return uint64_t(high) << 32 | low; };
        facts.device = info.dwVolumeSerialNumber;
        facts.fileNumber = join(info.nFileIndexHigh, info.nFileIndexLow);
        facts.length = join(info.nFileSizeHigh, info.nFileSizeLow);
        // File times count steps of 100 ns from the year 1601, unlike the nanoseconds of the POSIX
        // branch, so these values compare only with others taken on Windows.
        facts.modified = int64_t(join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime));
        facts.changed = int64_t(join(info.ftCreationTime.dwHighDateTime, info.ftCreationTime.dwLowDateTime));
        return true;
    }
#endif
};

}  // namespace

// Gathers short reads until the buffer is full or the file ends. A true result with filled below
// the buffer's size means the end came first; after a failure, filled still counts the bytes that
// had arrived.
bool readInto(ReadableFile& file, std::span<uint8_t> buffer, size_t& filled, std::string& error) {
    filled = 0;
    while (filled < buffer.size()) {
        size_t got = 0;
        if (!file.read(buffer.subspan(filled), got, error)) return false;
        if (got == 0) break;
        filled += got;
    }
    return true;
}

// Works from the text because that is what the interfaces hand on. The table's texts are made at
// the time of the call, so they match as long as the language of the messages has not changed in
// between. A text matching no entry gives Other.
FailureKind failureKindOf(const std::string& reason) {
    struct Known {
        int code;
        FailureKind kind;
    };
    static const Known KNOWN[] = {
        {ENOENT, FailureKind::NoSuchFile}, {ENOTDIR, FailureKind::NotAFolder},
        {EACCES, FailureKind::NotAllowed}, {EPERM, FailureKind::NotAllowed},
        {EROFS, FailureKind::NotAllowed},  {ENOSPC, FailureKind::NoSpace},
#ifdef EDQUOT
        {EDQUOT, FailureKind::NoSpace},
#endif
    };
    for (const Known& known : KNOWN)
        if (reason == std::strerror(known.code)) return known.kind;
    return FailureKind::Other;
}

FileSystem& realFileSystem() {
    // Built on the first call and shared by all callers; it has no fields, so using it from
    // several threads shares no state of its own.
    static PosixFileSystem fileSystem;
    return fileSystem;
}

std::unique_ptr<ReadableFile> standardInput() {
    // NUL bytes and line ends exactly as they come.
    useBinaryMode(STDIN_FILENO);
    // With Process as owner, closing or destroying this object leaves descriptor 0 open for the
    // rest of the program.
    return std::make_unique<PosixReadableFile>(STDIN_FILENO, Descriptor::Owner::Process);
}

std::unique_ptr<WritableFile> standardOutput() {
    useBinaryMode(STDOUT_FILENO);
    return std::make_unique<PosixWritableFile>(STDOUT_FILENO, Descriptor::Owner::Process);
}

// Tries the wanted name, then numbered ones: "out.png", "out.png.1", "out.png.2" and so on, up to
// ALTERNATIVE_NAMES numbers after the plain name. On success, path holds the name really used,
// which the caller must take instead of the wanted one.
std::unique_ptr<WritableFile> createUnusedFile(FileSystem& fileSystem, const std::string& wanted,
                                               std::string& path, std::string& reason) {
    for (int attempt = 0; attempt <= ALTERNATIVE_NAMES; ++attempt) {
        path = attempt == 0 ? wanted : wanted + "." + std::to_string(attempt);
        bool exists = false;
        std::unique_ptr<WritableFile> file = fileSystem.createNew(path, exists, reason);
        if (file) return file;
        // Another number would not help against, say, a folder that may not be written, so the
        // search ends with the reason kept.
        if (!exists) return nullptr;
    }
    // An empty reason with a null result tells the caller that all the names were taken.
    reason.clear();
    return nullptr;
}

}  // namespace picarta
