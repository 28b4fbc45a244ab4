/*
 * Takes path names apart as plain text, by separator rules fixed at compile time for Windows or
 * for other systems.
 */
#include "path_names.h"

namespace picarta {

namespace {

#ifdef _WIN32
constexpr bool WINDOWS_NAMES = true;
constexpr const char* SEPARATORS = "\\/";
#else
constexpr bool WINDOWS_NAMES = false;
constexpr const char* SEPARATORS = "/";
#endif

}  // namespace

bool isPathSeparator(char c) { return c == '/' || (WINDOWS_NAMES && c == '\\'); }

char preferredPathSeparator() { return WINDOWS_NAMES ? '\\' : '/'; }

bool isAbsolutePath(const std::string& path) {
    if (!path.empty() && isPathSeparator(path[0])) return true;
    return WINDOWS_NAMES && path.size() >= 2 && path[1] == ':';
}

// Keeping the separator on this side makes folderOf(path) + leafOf(path) the whole path again.
std::string folderOf(const std::string& path) {
    const size_t separator = path.find_last_of(SEPARATORS);
    return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

std::string leafOf(const std::string& path) {
    const size_t separator = path.find_last_of(SEPARATORS);
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

std::string withoutTrailingSeparators(const std::string& folder) {
    std::string name = folder;
    // Stops at one character, so "//" becomes "/" and "" stays empty.
    while (name.size() > 1 && isPathSeparator(name.back())) {
        // Stripping "C:\" to "C:" would turn the drive's root into its current folder.
        if (WINDOWS_NAMES && name.size() == 3 && name[1] == ':') break;
        name.pop_back();
    }
    return name;
}

}  // namespace picarta
