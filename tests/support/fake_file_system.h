#pragma once
// The file system every test that needs one fakes: the machine's own, with
// every call recorded in order, one chosen call made to fail, files read at
// another place than the one named, lengths lied about and writes dropped.
// Safe to call from several threads, as a build's workers do.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "file_system.h"

namespace picarta::test {

enum class FileOp {
    OpenRead,
    OpenAnyKind,
    Read,
    ReadLength,  // the length of an open file
    CloseRead,
    CreateNew,
    CreateOrTruncate,
    CreateFolder,
    Write,
    CloseWrite,
    Remove,
    Rename,
    Length,  // the length of a file by its name
    Examine,
    ReadLink,
    SetPermissions
};

// "open for reading", "write", ...: for the traces of a test.
const char* fileOpName(FileOp op);

struct FileCall {
    FileOp op;
    std::string path;  // as the caller named it; for a rename, the destination
    std::thread::id thread;
};

// A call that fails once instead of running, with `reason`: the first call
// of `op` on a file whose name (after its last separator) is `name` once
// `skip` such calls have been let through.
struct FileFault {
    FileOp op;
    std::string name;
    int skip = 0;
    std::string reason = "Input/output error";
    // Only on a thread other than the one that armed the fault: a worker's.
    bool onWorkersOnly = false;
};

class FakeFileSystem final : public FileSystem {
public:
    // Arms `fault`, replacing whatever was armed before.
    void fail(FileFault fault);
    // Arms a failure of call number `callNumber` (from 0, counting every
    // call), whatever it is, replacing whatever was armed before.
    void failCall(size_t callNumber, std::string reason);
    // Whether the armed fault has failed its call.
    bool faultFired() const;

    std::vector<FileCall> calls() const;
    // The calls on the file `path` names, in order.
    std::vector<FileCall> callsOn(const std::string& path) const;
    // Called with every call before it runs, outside the fake's lock (on the
    // caller's thread): what the call's thread was doing can be noted there.
    std::function<void(const FileCall& call)> onCall;

    // `path` is opened, examined and written at `to` instead; calls are
    // still recorded under `path`. Set before the calls begin.
    void move(const std::string& path, const std::string& to);
    // By file name: the file reports this length, by name and open, and
    // reads on past its real end up to it without filling the buffer.
    void lieAboutLength(const std::string& name, uint64_t length);
    // By file name: writes succeed and store nothing.
    void dropWritesTo(const std::string& name);

    std::unique_ptr<ReadableFile> openRead(const std::string& path, std::string& error) override;
    std::unique_ptr<ReadableFile> openAnyKind(const std::string& path, std::string& error) override;
    std::unique_ptr<WritableFile> createNew(const std::string& path, bool& exists,
                                            std::string& error) override;
    std::unique_ptr<WritableFile> createOrTruncate(const std::string& path,
                                                   std::string& error) override;
    bool createFolder(const std::string& path, bool& exists, std::string& error) override;
    bool remove(const std::string& path, std::string& error) override;
    bool rename(const std::string& from, const std::string& to, std::string& error) override;
    bool length(const std::string& path, uint64_t& bytes, std::string& error) override;
    bool examine(const std::string& path, FileFacts& facts, std::string& error) override;
    bool readLink(const std::string& path, bool& isLink, std::string& target,
                  std::string& error) override;
    bool setPermissions(const std::string& path, uint32_t permissions, std::string& error) override;

private:
    class Reader;
    class Writer;

    // Records the call; true (with `error` set) when it is to fail.
    bool fails(FileOp op, const std::string& path, std::string& error);
    std::string real(const std::string& path) const;
    std::optional<uint64_t> lengthLie(const std::string& path) const;
    bool writesDropped(const std::string& path) const;
    std::unique_ptr<ReadableFile> reader(const std::string& path, std::unique_ptr<ReadableFile> file);
    std::unique_ptr<WritableFile> writer(const std::string& path, std::unique_ptr<WritableFile> file);

    FileSystem& real_ = realFileSystem();
    mutable std::mutex mutex_;
    std::vector<FileCall> calls_;
    std::optional<FileFault> fault_;
    std::optional<size_t> failingCall_;
    std::string failingCallReason_;
    std::thread::id armedBy_;
    int matched_ = 0;
    bool fired_ = false;
    std::map<std::string, std::string> moved_;
    std::map<std::string, uint64_t> lengthLies_;
    std::set<std::string> dropped_;
};

}  // namespace picarta::test
