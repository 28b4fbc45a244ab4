#pragma once
// The viewer program (main.bin) that starts every cartridge image.

#include <cstdint>
#include <string>
#include <vector>

#include "file_system.h"

namespace picarta {

// Reads the viewer program at `path` whole into `bytes`. Refused, with
// `error` naming the file: no file there ("PATH not found!"), a folder, a
// device or anything else that is no regular file, an empty file, one that
// does not open with the ARM branch instruction every handheld program
// starts with ("PATH: not a viewer program (REASON)"), and one longer than
// VIEWER_MAX_BYTES.
bool readViewerProgram(FileSystem& fileSystem, const std::string& path, std::vector<uint8_t>& bytes,
                       std::string& error);

}  // namespace picarta
