#pragma once
// File names are UTF-8 throughout the program. On Windows the narrow C library
// calls would read them in the ANSI code page and miss every name outside it,
// so the file system opens them through the wide-character calls there, and
// std::filesystem paths are made and read back through these two.

#include <filesystem>
#include <string>

namespace picarta {

// The path named by UTF-8 text, for std::filesystem.
std::filesystem::path pathFromUtf8(const std::string& utf8);
// The UTF-8 text of a std::filesystem path.
std::string utf8Of(const std::filesystem::path& path);

}  // namespace picarta
