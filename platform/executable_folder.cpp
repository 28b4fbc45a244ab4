/*
 * Asks the system for the running program's full path and cuts it after the last separator.
 */
#include "executable_folder.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <filesystem>
#else
#include <unistd.h>

#include <vector>
#endif

namespace picarta {

namespace {

std::string folderOf(const std::string& path) {
#ifdef _WIN32
    const size_t separator = path.find_last_of("\\/");
#else
    const size_t separator = path.find_last_of('/');
#endif
    // "/opt/app/run" gives "/opt/app/"; keeping the separator lets a caller append a name
    // directly.
    return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

}  // namespace

std::string executableFolder() {
#ifdef _WIN32
    std::wstring name(32768, L'\0');
    const DWORD n = ::GetModuleFileNameW(nullptr, name.data(), DWORD(name.size()));
    // A result as long as the buffer means the path was cut short, so it is not used.
    if (n == 0 || n >= name.size()) return {};
    name.resize(n);
    const std::u8string executable = std::filesystem::path(name).u8string();
    return folderOf(std::string(executable.begin(), executable.end()));
#else
    // Linux names the running executable in /proc; other systems need their
    // own lookup here.
    std::vector<char> target(4096);
    const ssize_t n = ::readlink("/proc/self/exe", target.data(), target.size() - 1);
    if (n <= 0) return {};
    // readlink writes no terminating zero, so the length comes from n.
    return folderOf(std::string(target.data(), size_t(n)));
#endif
}

}  // namespace picarta
