#pragma once
// The lists of pictures that --files-from reads: as many paths as a run can
// take, past the system's limit on the length of a command line.

#include <string>
#include <string_view>
#include <vector>

#include "file_system.h"

namespace picarta::cli {

// The paths in `text`: one a line, a carriage return before a line's end
// dropped (a list written on Windows), or with `nullSeparated` each ended by
// a NUL byte (find -print0), the last one's end optional. Empty entries are
// no paths and are passed over.
std::vector<std::string> splitPictureList(std::string_view text, bool nullSeparated);

// Reads the list in the file `source` ("-": standard input), opened through
// `fileSystem` whatever kind of file it is, and appends its paths to
// `paths`. False with `error` naming the list and what failed.
bool readPictureList(const std::string& source, bool nullSeparated, std::vector<std::string>& paths,
                     std::string& error, FileSystem& fileSystem = realFileSystem());

}  // namespace picarta::cli
