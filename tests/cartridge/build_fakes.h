#pragma once
// A scripted front end and a file system that fails one chosen operation,
// for driving build runs in tests.

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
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

enum class FileOp { OpenRead, Read, CreateNew, Write, CloseWrite, Remove, Rename, Length };

// The real file system, except that the first (skip + 1)-th call of `op` on
// a file whose name (the part after the last separator) is `name` fails once with
// `reason`. Lengths can also be made to lie.
class FaultyFileSystem : public FileSystem {
public:
    struct Fault {
        FileOp op;
        std::string name;
        int skip = 0;
        std::string reason = "Input/output error";
    };
    std::optional<Fault> fault;
    std::map<std::string, uint64_t> lengthLies;  // by file name
    // A file of this name is swapped for a folder once it is closed, so that
    // whatever writes to it by name afterwards (the JPEG save) fails.
    std::string folderAfterClose;
    bool fired = false;

    bool hit(FileOp op, const std::string& path, std::string& error) {
        if (!fault || fired || op != fault->op || leaf(path) != fault->name) return false;
        if (seen_++ < fault->skip) return false;
        fired = true;
        error = fault->reason;
        return true;
    }
    static std::string leaf(const std::string& path) {
#ifdef _WIN32
        // The build names its files with the folder the user chose, which on
        // Windows may end in either separator.
        size_t slash = path.find_last_of("\\/");
#else
        size_t slash = path.find_last_of('/');
#endif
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
        auto lie = lengthLies.find(leaf(path));
        if (lie != lengthLies.end()) {
            bytes = lie->second;
            return true;
        }
        return real_.length(path, bytes, error);
    }

private:
    class Reader : public ReadableFile {
    public:
        Reader(FaultyFileSystem& fs, std::string path, std::unique_ptr<ReadableFile> file)
            : fs_(fs), path_(std::move(path)), file_(std::move(file)) {}
        bool read(std::span<uint8_t> buffer, size_t& got, std::string& error) override {
            got = 0;
            if (fs_.hit(FileOp::Read, path_, error)) return false;
            return file_->read(buffer, got, error);
        }
        bool length(uint64_t& bytes, std::string& error) override {
            if (fs_.hit(FileOp::Length, path_, error)) return false;
            return file_->length(bytes, error);
        }
        bool close(std::string& error) override { return file_->close(error); }

    private:
        FaultyFileSystem& fs_;
        std::string path_;
        std::unique_ptr<ReadableFile> file_;
    };
    class Writer : public WritableFile {
    public:
        Writer(FaultyFileSystem& fs, std::string path, std::unique_ptr<WritableFile> file)
            : fs_(fs), path_(std::move(path)), file_(std::move(file)) {}
        bool write(std::span<const uint8_t> bytes, std::string& error) override {
            if (fs_.hit(FileOp::Write, path_, error)) return false;
            return file_->write(bytes, error);
        }
        bool close(std::string& error) override {
            bool closed = file_->close(error);
            if (leaf(path_) == fs_.folderAfterClose) {
                std::filesystem::remove(path_);
                std::filesystem::create_directory(path_);
            }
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
