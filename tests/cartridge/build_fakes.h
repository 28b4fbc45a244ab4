#pragma once
// A scripted front end and a file system that fails one chosen operation,
// for driving build runs in tests.

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "build_run.h"
#include "file_system.h"

namespace picarta::test {

// Records every call in order; "busy" is sampled at each one.
class FakeFrontEnd : public BuildFrontEnd {
public:
    explicit FakeFrontEnd(bool& busy) : busy_(busy) {}

    std::optional<std::string> askOutputPath() override {
        log.push_back("ask");
        return output;
    }
    void setStatus(const std::string& text) override {
        log.push_back("status " + text);
        busyAt.push_back(busy_);
        status = text;
    }
    void runPendingEvents() override {
        log.push_back("events");
        busyAt.push_back(busy_);
        if (onEvents) onEvents(++eventRuns);
    }
    void showMessage(const std::string& text) override {
        log.push_back("message " + text);
        busyAt.push_back(busy_);
        messages.push_back(text);
    }

    std::optional<std::string> output;
    std::function<void(int run)> onEvents;
    std::vector<std::string> log;
    std::vector<bool> busyAt;
    std::vector<std::string> messages;
    std::string status = "Ready.   0 pictures processed";
    int eventRuns = 0;

private:
    bool& busy_;
};

enum class FileOp {
    OpenRead,
    Read,
    CreateNew,
    Write,
    CreateFolder,
    CloseWrite,
    Remove,
    Rename,
    Length,
    Examine,
    ReadLink,
    SetPermissions
};

// The real file system, except that the first (skip + 1)-th call of `op` on
// a file whose name (the part after the last '/') is `name` fails once with
// `reason`. Files can also be made to look longer than they are.
class FaultyFileSystem : public FileSystem {
public:
    struct Fault {
        FileOp op;
        std::string name;
        int skip = 0;
        std::string reason = "Input/output error";
    };
    std::optional<Fault> fault;
    // By file name: opened for reading, the file reports this length and
    // reads on past its real end, up to that length, without filling the
    // buffer.
    std::map<std::string, uint64_t> lengthLies;
    // By file name: writes to these files succeed and store nothing.
    std::set<std::string> unwritten;
    bool fired = false;

    bool hit(FileOp op, const std::string& path, std::string& error) {
        if (!fault || fired || op != fault->op || leaf(path) != fault->name) return false;
        if (seen_++ < fault->skip) return false;
        fired = true;
        error = fault->reason;
        return true;
    }
    static std::string leaf(const std::string& path) {
        size_t slash = path.find_last_of("/\\");
        return slash == std::string::npos ? path : path.substr(slash + 1);
    }

    std::unique_ptr<ReadableFile> openRead(const std::string& path, std::string& error) override {
        if (hit(FileOp::OpenRead, path, error)) return nullptr;
        std::unique_ptr<ReadableFile> file = real_.openRead(path, error);
        if (!file) return nullptr;
        return std::make_unique<Reader>(*this, path, std::move(file));
    }
    std::unique_ptr<WritableFile> createNew(const std::string& path, bool& exists,
                                            std::string& error) override {
        exists = false;
        if (hit(FileOp::CreateNew, path, error)) return nullptr;
        std::unique_ptr<WritableFile> file = real_.createNew(path, exists, error);
        if (!file) return nullptr;
        return std::make_unique<Writer>(*this, path, std::move(file));
    }
    bool createFolder(const std::string& path, bool& exists, std::string& error) override {
        exists = false;
        if (hit(FileOp::CreateFolder, path, error)) return false;
        return real_.createFolder(path, exists, error);
    }
    bool remove(const std::string& path, std::string& error) override {
        if (hit(FileOp::Remove, path, error)) return false;
        if (std::filesystem::is_directory(path)) return std::filesystem::remove(path);
        return real_.remove(path, error);
    }
    bool rename(const std::string& from, const std::string& to, std::string& error) override {
        if (hit(FileOp::Rename, to, error)) return false;
        return real_.rename(from, to, error);
    }
    bool length(const std::string& path, uint64_t& bytes, std::string& error) override {
        if (hit(FileOp::Length, path, error)) return false;
        if (const uint64_t* lie = lengthLie(path)) {
            bytes = *lie;
            return true;
        }
        return real_.length(path, bytes, error);
    }
    bool examine(const std::string& path, FileFacts& facts, std::string& error) override {
        if (hit(FileOp::Examine, path, error)) return false;
        return real_.examine(path, facts, error);
    }
    bool readLink(const std::string& path, bool& isLink, std::string& target,
                  std::string& error) override {
        if (hit(FileOp::ReadLink, path, error)) return false;
        return real_.readLink(path, isLink, target, error);
    }
    bool setPermissions(const std::string& path, uint32_t permissions, std::string& error) override {
        if (hit(FileOp::SetPermissions, path, error)) return false;
        return real_.setPermissions(path, permissions, error);
    }
    const uint64_t* lengthLie(const std::string& path) const {
        auto lie = lengthLies.find(leaf(path));
        return lie == lengthLies.end() ? nullptr : &lie->second;
    }

private:
    class Reader : public ReadableFile {
    public:
        Reader(FaultyFileSystem& fs, std::string path, std::unique_ptr<ReadableFile> file)
            : fs_(fs), path_(std::move(path)), file_(std::move(file)) {}
        bool read(std::span<uint8_t> buffer, size_t& got, std::string& error) override {
            got = 0;
            if (fs_.hit(FileOp::Read, path_, error)) return false;
            if (!file_->read(buffer, got, error)) return false;
            if (const uint64_t* lie = fs_.lengthLie(path_); lie && got == 0)
                got = size_t(std::min<uint64_t>(buffer.size(), *lie - std::min(*lie, done_)));
            done_ += got;
            return true;
        }
        bool length(uint64_t& bytes, std::string& error) override {
            if (fs_.hit(FileOp::Length, path_, error)) return false;
            if (const uint64_t* lie = fs_.lengthLie(path_)) {
                bytes = *lie;
                return true;
            }
            return file_->length(bytes, error);
        }
        bool close(std::string& error) override { return file_->close(error); }

    private:
        FaultyFileSystem& fs_;
        std::string path_;
        std::unique_ptr<ReadableFile> file_;
        uint64_t done_ = 0;
    };
    class Writer : public WritableFile {
    public:
        Writer(FaultyFileSystem& fs, std::string path, std::unique_ptr<WritableFile> file)
            : fs_(fs), path_(std::move(path)), file_(std::move(file)) {}
        bool write(std::span<const uint8_t> bytes, std::string& error) override {
            if (fs_.hit(FileOp::Write, path_, error)) return false;
            if (fs_.unwritten.count(leaf(path_)) != 0) return true;
            return file_->write(bytes, error);
        }
        bool close(std::string& error) override {
            bool closed = file_->close(error);
            if (fs_.hit(FileOp::CloseWrite, path_, error)) return false;
            return closed;
        }

    private:
        FaultyFileSystem& fs_;
        std::string path_;
        std::unique_ptr<WritableFile> file_;
    };

    FileSystem& real_ = realFileSystem();
    int seen_ = 0;
};

}  // namespace picarta::test
