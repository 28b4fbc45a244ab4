#include "stream_spill.h"

#include <algorithm>
#include <new>
#include <utility>

namespace picarta {

namespace {

// Streams passed over by `fetch` are read in pieces of this size.
constexpr size_t SKIP_CHUNK = 64 * 1024;

}  // namespace

StreamSpill::StreamSpill(std::string wantedPath, FileSystem& fileSystem)
    : wantedPath_(std::move(wantedPath)), fs_(fileSystem) {}

StreamSpill::~StreamSpill() {
    std::string ignored;
    if (writer_) writer_->close(ignored);
    if (reader_) reader_->close(ignored);
    // A second try: on Windows a file just closed may still be held for a
    // moment (by a virus scanner or the indexer), and it must not be left.
    if (nameLeft_ && !fs_.remove(path_, ignored)) fs_.remove(path_, ignored);
}

std::string StreamSpill::failure(bool creating, const std::string& path,
                                 const std::string& reason) const {
    if (wording_) return wording_(creating, reason);
    return path + (creating ? ": could not be created (" : ": could not be written (") + reason + ")";
}

bool StreamSpill::create(std::string& error) {
    std::string reason, path;
    writer_ = createUnusedFile(fs_, wantedPath_, path, reason);
    if (!writer_) {
        error = !reason.empty() ? failure(true, path, reason)
                                : wantedPath_ + ": could not be created (that name and " +
                                      std::to_string(ALTERNATIVE_NAMES) + " others are taken)";
        return false;
    }
    path_ = std::move(path);
    // Both handles first: the name is needed to open the second one.
    reader_ = fs_.openRead(path_, reason);
    if (!reader_) error = path_ + ": cannot be opened (" + reason + ")";
    // Systems that cannot remove an open file's name get it removed at the end.
    nameLeft_ = !fs_.remove(path_, reason);
    if (!reader_) {
        writer_->close(reason);
        writer_.reset();
        return false;
    }
    return true;
}

bool StreamSpill::keep(std::span<const uint8_t> stream, Slot& slot, std::string& error) {
    if (!keepFailure_.empty()) {
        error = keepFailure_;
        return false;
    }
    if (!writer_ && !create(error)) {
        keepFailure_ = error;
        return false;
    }
    std::string reason;
    // Unbuffered: a full disk is reported for this stream and not for a later one.
    if (!writer_->write(stream, reason)) {
        error = keepFailure_ = failure(false, path_, reason);
        return false;
    }
    slot = {end_, stream.size()};
    end_ += stream.size();
    return true;
}

bool StreamSpill::readFully(std::span<uint8_t> buffer, std::string& error) {
    size_t done = 0;
    while (done < buffer.size()) {
        size_t got = 0;
        std::string reason;
        if (!reader_->read(buffer.subspan(done), got, reason)) {
            error = path_ + ": could not be read (" + reason + ")";
            return false;
        }
        if (got == 0) {
            error = path_ + ": could not be read (the file ended early)";
            return false;
        }
        done += got;
        readPosition_ += got;
    }
    return true;
}

bool StreamSpill::fetch(const Slot& slot, std::vector<uint8_t>& stream, std::string& error) {
    if (!fetchFailure_.empty()) {
        error = fetchFailure_;
        return false;
    }
    const std::string& name = path_.empty() ? wantedPath_ : path_;
    if (!reader_ || slot.offset > end_ || slot.length > end_ - slot.offset) {
        error = name + ": could not be read (no stream kept at byte " +
                std::to_string(slot.offset) + ")";
        return false;
    }
    if (slot.offset < readPosition_) {
        error = name + ": could not be read (the stream at byte " + std::to_string(slot.offset) +
                " was passed already)";
        return false;
    }
    try {
        while (readPosition_ < slot.offset) {
            stream.resize(size_t(std::min<uint64_t>(SKIP_CHUNK, slot.offset - readPosition_)));
            if (!readFully(stream, error)) {
                fetchFailure_ = error;
                return false;
            }
        }
        stream.resize(size_t(slot.length));
    } catch (const std::bad_alloc&) {
        error = name + ": could not be read (out of memory)";
        return false;
    }
    if (!readFully(stream, error)) {
        fetchFailure_ = error;
        stream.clear();
        return false;
    }
    return true;
}

}  // namespace picarta
