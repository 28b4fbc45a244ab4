/*
 * Asks the operating system for the program's folder and the temporary one, turning a failure into
 * an empty string, and lists a fixed font folder outside Windows.
 */
#include "system_folders.h"

#include <system_error>

#include "path_names.h"
#include "utf8_path.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace picarta {

std::string executableFolder() {
#ifdef _WIN32
    std::wstring name(32768, L'\0');
    const DWORD n = ::GetModuleFileNameW(nullptr, name.data(), DWORD(name.size()));
    // A result that fills the buffer means the name was cut short, so it counts as a failure too.
    if (n == 0 || n >= name.size()) return {};
    name.resize(n);
    return folderOf(utf8Of(std::filesystem::path(name)));
#else
    // Linux names the running executable in /proc; other systems need their
    // own lookup here.
    std::vector<char> target(4096);
    const ssize_t n = ::readlink("/proc/self/exe", target.data(), target.size() - 1);
    if (n <= 0) return {};
    // readlink writes no terminator; n alone bounds the text.
    return folderOf(std::string(target.data(), size_t(n)));
#endif
}

std::string temporaryFolder() {
    std::error_code code;
    std::string folder = utf8Of(std::filesystem::temp_directory_path(code));
    if (code) return {};
    if (!folder.empty() && !isPathSeparator(folder.back())) folder += '/';
    return folder;
}

std::vector<std::string> systemFontFolders() {
#ifdef _WIN32
    return {};
#else
    // No final separator here, unlike the two folders above.
    return {"/usr/share/fonts/truetype/liberation2"};
#endif
}

}  // namespace picarta
