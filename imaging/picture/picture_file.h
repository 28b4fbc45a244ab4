#pragma once
// A picture file read whole into memory through the FileSystem, so that the
// decoders work on bytes and tests can make any read fail.

#include <cstdint>
#include <string>
#include <vector>

#include "file_system.h"

namespace picarta {

// The whole of a picture file read through `fileSystem`, to be decoded from
// memory: opened, its length taken from the open file (refused over
// MAX_PICTURE_FILE_BYTES before anything is read), read whole and closed.
// False with `error` naming the file and what failed, in the words a picture
// loaded by name uses.
bool readPictureSource(FileSystem& fileSystem, const std::string& path, uint64_t& length,
                       std::vector<uint8_t>& bytes, std::string& error);

}  // namespace picarta
