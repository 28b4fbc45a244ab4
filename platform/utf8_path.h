#pragma once
// File names are UTF-8 throughout the program. On Windows the narrow C library
// calls would read them in the ANSI code page and miss every name outside it,
// so these go through the wide-character calls there.

#include <cstdio>
#include <filesystem>
#include <string>

namespace picarta {

// The path named by UTF-8 text, for std::filesystem and the fstream classes.
std::filesystem::path pathFromUtf8(const std::string& utf8);
// std::fopen on a UTF-8 name; nullptr when the file cannot be opened.
FILE* openUtf8(const std::string& utf8, const char* mode);

}  // namespace picarta
