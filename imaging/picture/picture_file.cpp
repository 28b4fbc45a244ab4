/*
 * Both public functions hand the work to readWhole, which stops at the first step that fails and
 * records that step, with the system's reason if there is one, in a ReadFailure. Each caller then
 * turns the step into text through its own switch, so the same failure can read differently in the
 * two. On success the bytes are in the caller's vector and `error` is left as it was.
 */
#include "picture_file.h"

#include <new>

#include "picture_limits.h"

namespace picarta {

namespace {

// The step at which reading a picture file failed.
enum class ReadStep { Opening, NotAFile, Measuring, TooLarge, NoMemory, Reading, EndedEarly };

// `reason` stays empty for TooLarge, NoMemory and EndedEarly, so a message for those steps must
// not quote it.
struct ReadFailure {
    ReadStep step;
    std::string reason;  // the system's, where it gave one
};

// Reads the file whole; false with the failure in `failure`.
bool readWhole(FileSystem& fileSystem, const std::string& path, uint64_t& length,
               std::vector<uint8_t>& bytes, ReadFailure& failure) {
    std::string reason;
    std::unique_ptr<ReadableFile> file = fileSystem.openRead(path, reason);
    if (!file) {
        // The kind of failure is told by the reason's text alone, so these comparisons depend on
        // openRead giving exactly these constants.
        const bool notAFile = reason == IS_A_FOLDER || reason == NOT_A_REGULAR_FILE;
        failure = {notAFile ? ReadStep::NotAFile : ReadStep::Opening, reason};
        return false;
    }
    if (!file->length(length, reason)) {
        failure = {ReadStep::Measuring, reason};
        return false;
    }
    // Checked before the resize, so an oversized length never leads to an allocation. A file of
    // exactly the limit passes.
    if (length > MAX_PICTURE_FILE_BYTES) {
        failure = {ReadStep::TooLarge, {}};
        return false;
    }
    try {
        bytes.resize(size_t(length));
    } catch (const std::bad_alloc&) {
        failure = {ReadStep::NoMemory, {}};
        return false;
    }
    // Exactly the length found on opening: a file that grows meanwhile is
    // read as it was.
    size_t filled = 0;
    if (!readInto(*file, bytes, filled, reason)) {
        failure = {ReadStep::Reading, reason};
        return false;
    }
    // A short read is not an error to readInto: with a length of 1000 and 600 bytes delivered,
    // `filled` is 600 and the file ended early. An empty file gives 0 and 0 and succeeds with no
    // bytes.
    if (filled < bytes.size()) {
        failure = {ReadStep::EndedEarly, {}};
        return false;
    }
    // Every byte is in: a failing close loses nothing.
    file->close(reason);
    return true;
}

std::string tooLarge() {
    return "is larger than " + std::to_string(MAX_PICTURE_FILE_BYTES) + " bytes";
}

}  // namespace

// After a failed read `bytes` may already be resized and partly filled, so its contents count only
// when the result is true.
bool readPictureFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error,
                     FileSystem& fileSystem) {
    uint64_t length = 0;
    ReadFailure failure{};
    if (readWhole(fileSystem, path, length, bytes, failure)) return true;
    switch (failure.step) {
        case ReadStep::Opening:
        case ReadStep::Measuring: error = "cannot be opened (" + failure.reason + ")"; break;
        case ReadStep::NotAFile: error = "is not a file"; break;
        case ReadStep::TooLarge: error = tooLarge(); break;
        case ReadStep::NoMemory: error = "is too large to read into memory"; break;
        case ReadStep::Reading:
        case ReadStep::EndedEarly: error = "could not be read"; break;
    }
    return false;
}

// `length` is already set when the file is refused as too large.
bool readPictureSource(FileSystem& fileSystem, const std::string& path, uint64_t& length,
                       std::vector<uint8_t>& bytes, std::string& error) {
    ReadFailure failure{};
    if (readWhole(fileSystem, path, length, bytes, failure)) return true;
    switch (failure.step) {
        case ReadStep::Opening:
        case ReadStep::NotAFile: error = "cannot be opened (" + failure.reason + ")"; break;
        case ReadStep::Measuring: error = "its length cannot be read (" + failure.reason + ")"; break;
        case ReadStep::TooLarge: error = tooLarge(); break;
        case ReadStep::NoMemory: error = "is too large to read into memory"; break;
        case ReadStep::Reading: error = "could not be read (" + failure.reason + ")"; break;
        case ReadStep::EndedEarly: error = "could not be read (it ended before its length)"; break;
    }
    // Added after the switch so that each message gets the path.
    error = path + ": " + error;
    return false;
}

}  // namespace picarta
