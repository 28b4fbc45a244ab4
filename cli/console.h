#pragma once
// What picarta-build tells on standard error while it works. On a terminal:
// one progress bar over the whole run, redrawn in place, from 0 to 100 %;
// messages clear the bar's line, take a line of their own and the bar is
// drawn again below them. Elsewhere (a log file, a pipe): the build's status
// texts as lines. Quiet: messages only.

#include <string>

namespace picarta::cli {

// One frame of the bar, at most `columns` - 1 characters long:
// "[######------------------]  25% 12 pictures  photos/a.jpg". The file is
// named by its path where that fits, else by its base name, cut at its start
// ("...ong-name.jpg") only when the base name alone is too long.
std::string progressFrame(int percent, int pictures, const std::string& path, int columns);

class Console {
public:
    Console(bool quiet, bool terminal);

    // "picarta-build: TEXT" on a line of its own, whatever quiet says.
    void message(const std::string& text);
    // The bar at `fraction` of the whole run (0 to 1; it never goes back),
    // with the number of pictures so far and the file in hand; only on a
    // terminal, and not when quiet.
    void progress(double fraction, int pictures, const std::string& path);
    // A status text of the build, as a line when standard error is no
    // terminal and not quiet.
    void status(const std::string& text);
    // Ends the bar's line, at 100 % when `complete`.
    void finish(bool complete);

    bool drawsBar() const { return terminal_ && !quiet_; }

private:
    void draw();
    void clearBar();

    bool quiet_;
    bool terminal_;
    bool shown_ = false;  // a frame is on the terminal's last line
    int percent_ = 0;
    int pictures_ = 0;
    std::string path_;
};

}  // namespace picarta::cli
