#include "picture_file.h"

#include <new>

#include "picture_limits.h"

namespace picarta {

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
    if (!readInto(*file, bytes, filled, reason)) {
        error = path + ": could not be read (" + reason + ")";
        return false;
    }
    if (filled < bytes.size()) {
        error = path + ": could not be read (it ended before its length)";
        return false;
    }
    // Every byte is in: a failing close loses nothing.
    file->close(reason);
    return true;
}

}  // namespace picarta
