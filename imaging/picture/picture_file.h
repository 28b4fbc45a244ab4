#pragma once
// A picture file read whole into memory through the FileSystem, for the
// decoders to work on its bytes: opened (regular files only), its length
// taken from the open file and refused over MAX_PICTURE_FILE_BYTES before
// anything is read, read to exactly that length, closed. A picture loaded
// by name and a build's source are read alike; they tell a failure in
// their own words.

#include <cstdint>
#include <string>
#include <vector>

#include "file_system.h"

namespace picarta {

// The file at `path` as Picture::Load reads it. `error` says why it could
// not be, without the path ("is not a file", "cannot be opened (No such file
// or directory)", "is larger than 268435456 bytes", "could not be read").
bool readPictureFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error,
                     FileSystem& fileSystem = realFileSystem());

// The file at `path` as a build reads its sources, and its length. `error`
// names the file and what failed with the system's reason ("PATH: cannot be
// opened (is a folder)", "PATH: its length cannot be read (...)", "PATH:
// could not be read (it ended before its length)").
bool readPictureSource(FileSystem& fileSystem, const std::string& path, uint64_t& length,
                       std::vector<uint8_t>& bytes, std::string& error);

}  // namespace picarta
