/*
 * Passes each operation on to the real file system once a common gate, fails(), has recorded it
 * and decided whether it fails instead. Moved paths are looked up only for the real call, so
 * records, faults, length lies and dropped writes go by the name the caller used. Opened files
 * come back wrapped in a Reader or Writer, which send their own operations through the same gate
 * and keep a reference to the fake, so the fake must outlive them. One mutex guards the shared
 * state; it is held inside the short helpers, not while the real file system or onCall runs.
 */
#include "fake_file_system.h"

#include <algorithm>

namespace picarta::test {

namespace {

// Either separator counts on any platform: "a/b\c.bin" gives "c.bin". A path without one is
// returned whole, and one that ends in a separator gives an empty name.
std::string nameOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

const char* fileOpName(FileOp op) {
    switch (op) {
        case FileOp::OpenRead: return "open for reading";
        case FileOp::OpenAnyKind: return "open any kind of file for reading";
        case FileOp::Read: return "read";
        case FileOp::ReadLength: return "length of an open file";
        case FileOp::CloseRead: return "close after reading";
        case FileOp::CreateNew: return "create";
        case FileOp::CreateOrTruncate: return "create or truncate";
        case FileOp::CreateFolder: return "create a folder";
        case FileOp::Write: return "write";
        case FileOp::CloseWrite: return "close after writing";
        case FileOp::Remove: return "delete";
        case FileOp::Rename: return "rename";
        case FileOp::Length: return "length by name";
        case FileOp::Examine: return "examine";
        case FileOp::ReadLink: return "read a link";
        case FileOp::SetPermissions: return "set permissions";
    }
    return "?";
}

class FakeFileSystem::Reader final : public ReadableFile {
public:
    // The lie is looked up by path_, since the parameter has been moved from by then; this relies
    // on path_ being declared before lie_. It is fixed at opening, so a lie told later does not
    // reach a file already open.
    Reader(FakeFileSystem& fs, std::string path, std::unique_ptr<ReadableFile> file)
        : fs_(fs), path_(std::move(path)), file_(std::move(file)), lie_(fs.lengthLie(path_)) {}

    bool read(std::span<uint8_t> buffer, size_t& got, std::string& error) override {
        got = 0;
        if (fs_.fails(FileOp::Read, path_, error) || !file_->read(buffer, got, error)) return false;
        // Once the real file has no more to give, the rest of the claimed length is reported as
        // read. With 10 real bytes, a lie of 25 and a 16-byte buffer, the read after the real
        // bytes reports min(16, 25 - 10) = 15 and the next one 0. The inner min keeps the
        // subtraction from wrapping when the lie is shorter than what was read; such a lie does
        // not cut the real bytes off.
        if (lie_ && got == 0) got = size_t(std::min<uint64_t>(buffer.size(), *lie_ - std::min(*lie_, done_)));
        done_ += got;
        return true;
    }
    bool length(uint64_t& bytes, std::string& error) override {
        if (fs_.fails(FileOp::ReadLength, path_, error)) return false;
        if (lie_) {
            bytes = *lie_;
            return true;
        }
        return file_->length(bytes, error);
    }
    bool close(std::string& error) override {
        // The real file is closed either way, as after a failing close.
        const bool closed = file_->close(error);
        // fails() stands first so that the close is recorded even when the real one failed. If the
        // fault fires, its reason replaces any real error.
        return !fs_.fails(FileOp::CloseRead, path_, error) && closed;
    }

private:
    FakeFileSystem& fs_;
    std::string path_;
    std::unique_ptr<ReadableFile> file_;
    std::optional<uint64_t> lie_;
    uint64_t done_ = 0;
};

class FakeFileSystem::Writer final : public WritableFile {
public:
    // As in Reader, path_ must be initialised before it is used here, and whether writes are
    // dropped is settled at opening.
    Writer(FakeFileSystem& fs, std::string path, std::unique_ptr<WritableFile> file)
        : fs_(fs), path_(std::move(path)), file_(std::move(file)), dropped_(fs.writesDropped(path_)) {}

    bool write(std::span<const uint8_t> bytes, std::string& error) override {
        if (fs_.fails(FileOp::Write, path_, error)) return false;
        // A dropped write reports success without touching the real file, which was still created
        // or truncated by the open. The fault is tried first, so a dropped write can fail too.
        return dropped_ || file_->write(bytes, error);
    }
    bool close(std::string& error) override {
        const bool closed = file_->close(error);
        return !fs_.fails(FileOp::CloseWrite, path_, error) && closed;
    }

private:
    FakeFileSystem& fs_;
    std::string path_;
    std::unique_ptr<WritableFile> file_;
    bool dropped_;
};

void FakeFileSystem::fail(FileFault fault) {
    std::lock_guard lock(mutex_);
    fault_ = std::move(fault);
    failingCall_.reset();
    // Remembered for onWorkersOnly, so a test has to arm the fault on its own thread and not on a
    // worker.
    armedBy_ = std::this_thread::get_id();
    matched_ = 0;
    fired_ = false;
}

// Numbers count from the fake's first call, not from the arming, because the record is never
// cleared. After five calls, 5 fails the next one, while 2 has passed and never fires.
void FakeFileSystem::failCall(size_t callNumber, std::string reason) {
    std::lock_guard lock(mutex_);
    fault_.reset();
    failingCall_ = callNumber;
    failingCallReason_ = std::move(reason);
    fired_ = false;
}

bool FakeFileSystem::faultFired() const {
    std::lock_guard lock(mutex_);
    return fired_;
}

// Returns a copy made under the lock, so a test can walk it while workers go on adding calls.
std::vector<FileCall> FakeFileSystem::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

// Compares the whole path as the caller spelled it, unlike faults and lies, which go by file name
// alone.
std::vector<FileCall> FakeFileSystem::callsOn(const std::string& path) const {
    std::lock_guard lock(mutex_);
    std::vector<FileCall> found;
    for (const FileCall& call : calls_)
        if (call.path == path) found.push_back(call);
    return found;
}

void FakeFileSystem::move(const std::string& path, const std::string& to) {
    std::lock_guard lock(mutex_);
    moved_[path] = to;
}

void FakeFileSystem::lieAboutLength(const std::string& name, uint64_t length) {
    std::lock_guard lock(mutex_);
    lengthLies_[name] = length;
}

void FakeFileSystem::dropWritesTo(const std::string& name) {
    std::lock_guard lock(mutex_);
    dropped_.insert(name);
}

// Every operation comes through here, those on open files included. When it returns false, `error`
// is left untouched for the real call to fill.
bool FakeFileSystem::fails(FileOp op, const std::string& path, std::string& error) {
    const FileCall call{op, path, std::this_thread::get_id()};
    // Runs before the lock is taken because the mutex is not recursive: a handler that asked for
    // calls() would otherwise block itself.
    if (onCall) onCall(call);
    std::lock_guard lock(mutex_);
    // The number is taken and the call stored under one lock, so two threads cannot get the same
    // number.
    const size_t number = calls_.size();
    calls_.push_back(call);
    // A fault strikes once; later calls are only recorded until fail() or failCall() arms again.
    if (fired_) return false;
    if (failingCall_) {
        if (number != *failingCall_) return false;
        error = failingCallReason_;
    } else {
        if (!fault_ || op != fault_->op || nameOf(path) != fault_->name) return false;
        // Tested before the skip count, so calls on the arming thread do not use up skips meant
        // for workers.
        if (fault_->onWorkersOnly && call.thread == armedBy_) return false;
        // With skip = 2, the first two matches find 0 and 1 and pass; the third finds 2 and fails.
        if (matched_++ < fault_->skip) return false;
        error = fault_->reason;
    }
    fired_ = true;
    return true;
}

// One exact lookup, not a chain: with a moved to b and b to c, a gives b. Moving a folder does not
// move the paths below it.
std::string FakeFileSystem::real(const std::string& path) const {
    std::lock_guard lock(mutex_);
    const auto found = moved_.find(path);
    return found == moved_.end() ? path : found->second;
}

std::optional<uint64_t> FakeFileSystem::lengthLie(const std::string& path) const {
    std::lock_guard lock(mutex_);
    const auto lie = lengthLies_.find(nameOf(path));
    if (lie == lengthLies_.end()) return std::nullopt;
    return lie->second;
}

bool FakeFileSystem::writesDropped(const std::string& path) const {
    std::lock_guard lock(mutex_);
    return dropped_.count(nameOf(path)) != 0;
}

// A null file passes through unwrapped, so a real failure to open reaches the caller as it is,
// with the real error.
std::unique_ptr<ReadableFile> FakeFileSystem::reader(const std::string& path,
                                                      std::unique_ptr<ReadableFile> file) {
    if (!file) return nullptr;
    return std::make_unique<Reader>(*this, path, std::move(file));
}

std::unique_ptr<WritableFile> FakeFileSystem::writer(const std::string& path,
                                                      std::unique_ptr<WritableFile> file) {
    if (!file) return nullptr;
    return std::make_unique<Writer>(*this, path, std::move(file));
}

std::unique_ptr<ReadableFile> FakeFileSystem::openRead(const std::string& path, std::string& error) {
    if (fails(FileOp::OpenRead, path, error)) return nullptr;
    return reader(path, real_.openRead(real(path), error));
}

std::unique_ptr<ReadableFile> FakeFileSystem::openAnyKind(const std::string& path,
                                                          std::string& error) {
    if (fails(FileOp::OpenAnyKind, path, error)) return nullptr;
    return reader(path, real_.openAnyKind(real(path), error));
}

std::unique_ptr<WritableFile> FakeFileSystem::createNew(const std::string& path, bool& exists,
                                                        std::string& error) {
    // Cleared first because a call failed by the gate returns before the real one could set it,
    // and an old true would read as a name already taken.
    exists = false;
    if (fails(FileOp::CreateNew, path, error)) return nullptr;
    return writer(path, real_.createNew(real(path), exists, error));
}

std::unique_ptr<WritableFile> FakeFileSystem::createOrTruncate(const std::string& path,
                                                               std::string& error) {
    if (fails(FileOp::CreateOrTruncate, path, error)) return nullptr;
    return writer(path, real_.createOrTruncate(real(path), error));
}

bool FakeFileSystem::createFolder(const std::string& path, bool& exists, std::string& error) {
    exists = false;
    return !fails(FileOp::CreateFolder, path, error) && real_.createFolder(real(path), exists, error);
}

bool FakeFileSystem::remove(const std::string& path, std::string& error) {
    return !fails(FileOp::Remove, path, error) && real_.remove(real(path), error);
}

bool FakeFileSystem::rename(const std::string& from, const std::string& to, std::string& error) {
    // Recorded and matched under the destination, so a fault has to name the new file, not the old
    // one. Both ends go through the move table.
    return !fails(FileOp::Rename, to, error) && real_.rename(real(from), real(to), error);
}

bool FakeFileSystem::length(const std::string& path, uint64_t& bytes, std::string& error) {
    if (fails(FileOp::Length, path, error)) return false;
    // A lie answers without asking the real file system, so it holds even for a file that does not
    // exist.
    if (const std::optional<uint64_t> lie = lengthLie(path)) {
        bytes = *lie;
        return true;
    }
    return real_.length(real(path), bytes, error);
}

bool FakeFileSystem::examine(const std::string& path, FileFacts& facts, std::string& error) {
    return !fails(FileOp::Examine, path, error) && real_.examine(real(path), facts, error);
}

bool FakeFileSystem::readLink(const std::string& path, bool& isLink, std::string& target,
                              std::string& error) {
    return !fails(FileOp::ReadLink, path, error) && real_.readLink(real(path), isLink, target, error);
}

bool FakeFileSystem::setPermissions(const std::string& path, uint32_t permissions,
                                    std::string& error) {
    return !fails(FileOp::SetPermissions, path, error) &&
           real_.setPermissions(real(path), permissions, error);
}

}  // namespace picarta::test
