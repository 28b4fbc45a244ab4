#pragma once
// Screenshots of a part of the screen taken on a thread of their own, so
// that they go on while the window's thread is busy: what the display
// shows then is what the user sees, painted or not.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <wx/gdicmn.h>

namespace picarta::test {

struct ScreenFrame {
    std::chrono::milliseconds at{0};  // since the recording started
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // rows top to bottom, 3 bytes a pixel

    // 0.299 R + 0.587 G + 0.114 B of the pixel at (x, y), 0 to 255.
    int luminance(int x, int y) const;
    // Pixels of `area` (frame coordinates) darker than `threshold`.
    int darkPixels(const wxRect& area, int threshold = 110) const;
    // The baseline of the dark text in `area`: the row that most columns of
    // ink end on sharply (flat bottoms; descenders are the fewer). -1 when
    // `area` holds no such column.
    int textBaseline(const wxRect& area, int threshold = 110) const;
    bool writePpm(const std::string& path) const;
};

// One screenshot of `area` (screen coordinates), taken at once; an empty
// frame (width 0) when the screen cannot be read from here.
ScreenFrame grabScreen(const wxRect& area);

class ScreenRecorder {
public:
    // Starts taking `area` of the screen (screen coordinates) every
    // `interval`. ok() is false when the screen cannot be read from here.
    ScreenRecorder(const wxRect& area, std::chrono::milliseconds interval);
    ~ScreenRecorder();
    ScreenRecorder(const ScreenRecorder&) = delete;
    ScreenRecorder& operator=(const ScreenRecorder&) = delete;

    bool ok() const { return ok_; }
    // Stops and returns every frame taken, in order.
    std::vector<ScreenFrame> stop();

    // How the screen is read on this platform.
    struct Screen;

private:
    void run();

    wxRect area_;
    std::chrono::milliseconds interval_;
    bool ok_ = false;
    std::atomic<bool> stopping_{false};
    std::vector<ScreenFrame> frames_;
    std::thread thread_;
    Screen* screen_ = nullptr;
};

}  // namespace picarta::test
