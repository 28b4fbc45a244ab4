/*
 * Composes one-line progress frames and writes them, along with messages and status lines, to
 * standard error. The remembered percentage, picture count and path let message() redraw the bar
 * beneath its text. shown_ tells whether a frame occupies the current line: draw() sets it,
 * clearBar() and finish() reset it.
 */
#include "console.h"

#include <algorithm>
#include <cstdio>

#include "console_io.h"
#include "path_names.h"

namespace picarta::cli {

namespace {

constexpr const char* PROGRAM = "picarta-build";
constexpr int WIDE_BAR = 24;

}  // namespace

std::string progressFrame(int percent, int pictures, const std::string& path, int columns) {
    const size_t width = size_t(std::max(columns - 1, 1));
    // At 80 columns the bar has 20 cells and 25 % fills 5 of them; from 96 columns on it stays at
    // 24.
    const int bar = std::clamp(columns / 4, 5, WIDE_BAR);
    const int filled = bar * std::clamp(percent, 0, 100) / 100;
    char counts[48];
    std::snprintf(counts, sizeof counts, "] %3d%% %d %s", percent, pictures,
                  pictures == 1 ? "picture" : "pictures");
    std::string frame = "[" + std::string(size_t(filled), '#') + std::string(size_t(bar - filled), '-') +
                        counts;
    if (frame.size() > width) return frame.substr(0, width);
    // Leaves room at least 1 below, as the unsigned subtraction would otherwise wrap.
    if (path.empty() || frame.size() + 2 >= width) return frame;
    const size_t room = width - frame.size() - 2;
    std::string name = path;
    if (name.size() > room) name = leafOf(path);
    // With room for 10, the dots precede the last 7 characters; with 3 or less the name is
    // dropped.
    if (name.size() > room) name = room > 3 ? "..." + name.substr(name.size() - (room - 3)) : "";
    return name.empty() ? frame : frame + "  " + name;
}

Console::Console(bool quiet, bool terminal) : quiet_(quiet), terminal_(terminal) {}

void Console::clearBar() {
    if (!shown_) return;
    std::fputs("\r\033[K", stderr);
    shown_ = false;
}

void Console::draw() {
    std::fprintf(stderr, "\r\033[K%s", progressFrame(percent_, pictures_, path_, terminalColumns()).c_str());
    std::fflush(stderr);
    shown_ = true;
}

void Console::message(const std::string& text) {
    // Read before clearBar(), which resets shown_.
    const bool redraw = shown_;
    clearBar();
    std::fprintf(stderr, "%s: %s\n", PROGRAM, text.c_str());
    if (redraw) {
        draw();
    } else {
        std::fflush(stderr);
    }
}

void Console::progress(double fraction, int pictures, const std::string& path) {
    if (!drawsBar()) return;
    percent_ = std::max(percent_, std::clamp(int(fraction * 100.0), 0, 100));
    pictures_ = pictures;
    path_ = path;
    draw();
}

void Console::status(const std::string& text) {
    if (quiet_ || terminal_) return;
    std::fprintf(stderr, "%s\n", text.c_str());
}

void Console::finish(bool complete) {
    // A run ended early with no frame drawn gets no stray blank line.
    if (!drawsBar() || (!shown_ && !complete)) return;
    if (complete) {
        percent_ = 100;
        path_.clear();
        draw();
    }
    std::fputs("\n", stderr);
    std::fflush(stderr);
    shown_ = false;
}

}  // namespace picarta::cli
