/*
 * Asks the system for the arguments, the kind of the standard streams and the window's width, by
 * Windows calls or POSIX ones as the build demands.
 */
#include "console_io.h"

#include <unistd.h>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <shellapi.h>
#else
#include <sys/ioctl.h>
#endif

namespace picarta {

namespace {

constexpr int DEFAULT_COLUMNS = 80;

}  // namespace

std::vector<std::string> programArguments(int argc, char** argv) {
#ifdef _WIN32
    (void)argc;
    (void)argv;
    std::vector<std::string> args;
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr) return args;
    for (int i = 1; i < count; ++i) {
        // The first call only measures, terminating zero included: "ab" gives 3 bytes, and
        // pop_back leaves 2. When it gives 0, the argument becomes an empty string, so later ones
        // keep their places.
        const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string arg(size_t(bytes > 0 ? bytes : 1), '\0');
        if (bytes > 0)
            ::WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, arg.data(), bytes, nullptr, nullptr);
        arg.pop_back();  // the terminating zero
        args.push_back(std::move(arg));
    }
    ::LocalFree(wide);
    return args;
#else
    return std::vector<std::string>(argv + 1, argv + argc);
#endif
}

bool isTerminal(StandardStream stream) {
    return ::isatty(stream == StandardStream::Output ? STDOUT_FILENO : STDERR_FILENO) == 1;
}

int terminalColumns() {
#ifdef _WIN32
    CONSOLE_SCREEN_BUFFER_INFO info{};
    // Both window edges are inclusive: columns 0 to 119 make 120.
    if (::GetConsoleScreenBufferInfo(::GetStdHandle(STD_ERROR_HANDLE), &info))
        return info.srWindow.Right - info.srWindow.Left + 1;
#else
    winsize size{};
    // A terminal may report 0 columns when its size was never set; that falls to the default too.
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
#endif
    return DEFAULT_COLUMNS;
}

}  // namespace picarta
