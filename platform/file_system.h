#pragma once
// Every file the program reads or writes is opened through this interface,
// so tests can fake the files and make any single operation fail, and a port
// to another system changes this module alone. Workers call it from several
// threads at once; the real one allows that.
//
// Every operation returns true on success. On failure it returns false and
// sets `error` to the reason alone ("No space left on device"); the caller
// names the file and the operation.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace picarta {

class ReadableFile {
public:
    virtual ~ReadableFile() = default;
    // Reads up to buffer.size() bytes; `got` is 0 only at the end of the file.
    virtual bool read(std::span<uint8_t> buffer, size_t& got, std::string& error) = 0;
    virtual bool length(uint64_t& bytes, std::string& error) = 0;
    // Closing twice is harmless; the destructor closes a file left open.
    virtual bool close(std::string& error) = 0;
};

class WritableFile {
public:
    virtual ~WritableFile() = default;
    // Writes all of `bytes` or fails.
    virtual bool write(std::span<const uint8_t> bytes, std::string& error) = 0;
    // Reports a write the system had delayed (a full disk shows up here too).
    virtual bool close(std::string& error) = 0;
};

// What a path names.
enum class FileKind { Missing, Regular, Folder, Device, Pipe, Socket, Other };

struct FileFacts {
    FileKind kind = FileKind::Missing;
    // Two paths whose device and file number are the same name one file.
    uint64_t device = 0;
    uint64_t fileNumber = 0;
    uint32_t permissions = 0;  // the permission bits of the file's mode (07777)
    // Of a regular file: its length, and its modification and change times in
    // the system's own unit and epoch (the change time is the inode's, the
    // creation time on Windows). Together with the file's identity they tell
    // one version of a file from another without reading it.
    uint64_t length = 0;
    int64_t modified = 0;
    int64_t changed = 0;
};

// The reasons openRead gives for a path that names no regular file.
inline constexpr const char* IS_A_FOLDER = "is a folder";
inline constexpr const char* NOT_A_REGULAR_FILE = "is not a regular file";

class FileSystem {
public:
    virtual ~FileSystem() = default;
    // Opens a regular file for reading; folders, devices and named pipes are
    // refused (a pipe without a writer is not waited for).
    virtual std::unique_ptr<ReadableFile> openRead(const std::string& path, std::string& error) = 0;
    // Opens whatever `path` names for reading, without asking what it is: a
    // named pipe (waited for until it has a writer) or a device reads as a
    // stream, for a list of names that a shell hands over as /dev/fd/N. A
    // folder opens where the system lets it, and its reads fail.
    virtual std::unique_ptr<ReadableFile> openAnyKind(const std::string& path,
                                                      std::string& error) = 0;
    // Creates a new file; fails when anything of that name exists already,
    // so no existing file is ever opened for writing. `exists` tells that
    // case apart from other failures.
    virtual std::unique_ptr<WritableFile> createNew(const std::string& path, bool& exists,
                                                    std::string& error) = 0;
    // Creates the file, or empties the one of that name, for writing: a file
    // the user named to be written over.
    virtual std::unique_ptr<WritableFile> createOrTruncate(const std::string& path,
                                                           std::string& error) = 0;
    // Creates a folder; fails when anything of that name exists already
    // (`exists` tells that case apart from other failures).
    virtual bool createFolder(const std::string& path, bool& exists, std::string& error) = 0;
    virtual bool remove(const std::string& path, std::string& error) = 0;
    // Moves `from` onto `to`, replacing a file of that name in one step.
    virtual bool rename(const std::string& from, const std::string& to, std::string& error) = 0;
    // The length of the file at `path`.
    virtual bool length(const std::string& path, uint64_t& bytes, std::string& error) = 0;
    // What `path` names, symbolic links followed. A path that does not exist,
    // or that leads through a file, is FileKind::Missing, not a failure.
    virtual bool examine(const std::string& path, FileFacts& facts, std::string& error) = 0;
    // Whether `path` itself is a symbolic link (a missing path is not), and
    // then its target as the link holds it (relative to the link's folder
    // unless absolute).
    virtual bool readLink(const std::string& path, bool& isLink, std::string& target,
                          std::string& error) = 0;
    // Gives the file at `path` these permission bits (07777).
    virtual bool setPermissions(const std::string& path, uint32_t permissions,
                                std::string& error) = 0;
};

// What a failure's reason means for the user. The real file system's
// reasons are the C library's texts for its error codes, so the code is
// known again from the text.
enum class FailureKind { NoSuchFile, NotAFolder, NotAllowed, NoSpace, Other };
FailureKind failureKindOf(const std::string& reason);

// The machine's own file system.
FileSystem& realFileSystem();

// Standard input as a file to read, bytes as they come (no line-end
// translation on Windows); closing it leaves the stream open.
std::unique_ptr<ReadableFile> standardInput();
// Standard output as a file to write whole bytes to, as standardInput().
std::unique_ptr<WritableFile> standardOutput();

// How many other names createUnusedFile tries when a name is taken.
inline constexpr int ALTERNATIVE_NAMES = 1000;

// A new file of the caller's own at `wanted`, or, while that name is taken,
// at `wanted` with ".1", ".2", ... up to ALTERNATIVE_NAMES appended; `path`
// says where. Null on failure, with the file system's `reason`, which is
// empty when every name was taken.
std::unique_ptr<WritableFile> createUnusedFile(FileSystem& fileSystem, const std::string& wanted,
                                               std::string& path, std::string& reason);

// Reads into `buffer` until it is full or the file ends; `filled` says how
// much came. False with the reason alone when a read fails.
bool readInto(ReadableFile& file, std::span<uint8_t> buffer, size_t& filled, std::string& error);

}  // namespace picarta
