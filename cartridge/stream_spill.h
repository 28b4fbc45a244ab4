#pragma once
// Converted JPEG streams kept on disk, not in memory, between the moment they
// are made and the moment the build writes them: a long batch then needs the
// same memory whatever its number of pictures.
//
// All streams go into one file, created exclusively (no file of the user's is
// ever opened) under the wanted name on the first `keep`, and read back
// through a second handle in the order they were kept. The name is removed
// as soon as both handles are open where the system allows it, so that even
// a killed process leaves nothing behind; otherwise when the spill is
// destroyed. Every file operation goes through the given FileSystem.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "file_system.h"

namespace picarta {

class StreamSpill {
public:
    // Where one kept stream lies in the file.
    struct Slot {
        uint64_t offset = 0;
        uint64_t length = 0;
    };

    // `wantedPath`: the file's name; when that is taken, ".1", ".2", ... are
    // appended until a free one is found.
    explicit StreamSpill(std::string wantedPath, FileSystem& fileSystem = realFileSystem());
    // Closes the file and removes its name if that is still there.
    ~StreamSpill();
    StreamSpill(const StreamSpill&) = delete;
    StreamSpill& operator=(const StreamSpill&) = delete;

    // Appends `stream` to the file and tells where it went. On failure
    // `error` names the file and what failed; the streams kept before stay
    // readable, but after a failed write nothing more can be kept.
    bool keep(std::span<const uint8_t> stream, Slot& slot, std::string& error);
    // Reads back the stream at `slot` into `stream` (replacing its contents).
    // Slots are read in the order they were kept; one may be passed over, but
    // none read twice or after a later one.
    bool fetch(const Slot& slot, std::vector<uint8_t>& stream, std::string& error);

    // The file's name once created, for messages; empty before.
    const std::string& path() const { return path_; }

    // Tells a failure to create (`creating`) or to write the file from the
    // system's `reason`, as the caller's users know the place. Unset:
    // "PATH: could not be created (REASON)", "PATH: could not be written (REASON)".
    using FailureWording = std::function<std::string(bool creating, const std::string& reason)>;
    void setFailureWording(FailureWording wording) { wording_ = std::move(wording); }

private:
    bool create(std::string& error);
    // Reads exactly `buffer.size()` bytes at the read position.
    bool readFully(std::span<uint8_t> buffer, std::string& error);
    std::string failure(bool creating, const std::string& path, const std::string& reason) const;

    std::string wantedPath_;
    FileSystem& fs_;
    FailureWording wording_;
    std::string path_;
    std::unique_ptr<WritableFile> writer_;
    std::unique_ptr<ReadableFile> reader_;
    bool nameLeft_ = false;  // the name could not be removed while open
    // After a failure the file's end or the read position is no longer
    // known: the same message is given again.
    std::string keepFailure_;
    std::string fetchFailure_;
    uint64_t end_ = 0;
    uint64_t readPosition_ = 0;
};

}  // namespace picarta
