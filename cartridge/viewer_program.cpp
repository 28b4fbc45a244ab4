#include "viewer_program.h"

#include <span>

#include "picture_table.h"

namespace picarta {

namespace {

// The handheld starts a cartridge at its first word, which jumps over the
// cartridge header: an ARM "B" with the condition "always", whose top byte
// (the fourth, least significant first) is 0xEA.
bool opensWithArmBranch(const std::vector<uint8_t>& bytes) {
    return bytes.size() >= 4 && bytes[3] == 0xEA;
}

std::string notAViewer(const std::string& path, const std::string& why) {
    return path + ": not a viewer program (" + why + ")";
}

}  // namespace

bool readViewerProgram(FileSystem& fileSystem, const std::string& path, std::vector<uint8_t>& bytes,
                       std::string& error) {
    std::string reason;
    std::unique_ptr<ReadableFile> file = fileSystem.openRead(path, reason);
    if (!file) {
        if (reason == IS_A_FOLDER) {
            error = notAViewer(path, "a folder");
        } else if (reason == NOT_A_REGULAR_FILE) {
            error = notAViewer(path, "not a regular file");
        } else if (const FailureKind kind = failureKindOf(reason);
                   kind == FailureKind::NoSuchFile || kind == FailureKind::NotAFolder) {
            error = path + " not found!";
        } else {
            error = path + ": cannot be opened (" + reason + ")";
        }
        return false;
    }
    uint64_t length = 0;
    if (!file->length(length, reason)) {
        error = path + ": its length cannot be read (" + reason + ")";
        return false;
    }
    if (length > VIEWER_MAX_BYTES) {
        error = path + ": is " + std::to_string(length) +
                " bytes long; the viewer program must fit in " + std::to_string(VIEWER_MAX_BYTES) +
                " bytes";
        return false;
    }
    // Read to the end rather than trusting the length, one byte past the
    // limit at most, so a file that grows meanwhile is still caught.
    bytes.assign(VIEWER_MAX_BYTES + 1, 0);
    size_t filled = 0;
    if (!readInto(*file, bytes, filled, reason)) {
        error = path + ": could not be read (" + reason + ")";
        return false;
    }
    if (filled > VIEWER_MAX_BYTES) {
        error = path + ": is longer than the " + std::to_string(VIEWER_MAX_BYTES) +
                " bytes the viewer program must fit in";
        return false;
    }
    bytes.resize(filled);
    // Every byte is in: a failing close loses nothing.
    file->close(reason);
    if (bytes.empty()) {
        error = notAViewer(path, "empty");
        return false;
    }
    if (!opensWithArmBranch(bytes)) {
        error = notAViewer(path, "no ARM branch at its start");
        return false;
    }
    return true;
}

}  // namespace picarta
