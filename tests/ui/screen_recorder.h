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

// The toolkit places windows in its own units, which the display may draw
// at `scale` pixels each (GDK_SCALE=2): a frame holds the display's pixels
// and is read in the toolkit's units, relative to the area taken.
struct ScreenFrame {
    std::chrono::milliseconds at{0};  // since the recording started
    double scale = 1.0;               // display pixels per unit
    int width = 0;                    // in display pixels
    int height = 0;
    std::vector<uint8_t> rgb;  // rows top to bottom, 3 bytes a pixel

    bool empty() const { return width == 0; }
    // The display pixel at (x, y) units, red, green and blue.
    const uint8_t* pixel(int x, int y) const;
    // 0.299 R + 0.587 G + 0.114 B of that pixel, 0 to 255.
    int luminance(int x, int y) const;
    // Display pixels of `area` darker than `threshold`.
    int darkPixels(const wxRect& area, int threshold = 110) const;
    // The baseline of the dark text in `area`, in units from the frame's top:
    // the row of display pixels that most columns of ink end on sharply
    // (flat bottoms; descenders are the fewer). -1 when `area` holds no such
    // column.
    double textBaseline(const wxRect& area, int threshold = 110) const;
    bool writePpm(const std::string& path) const;
};

// One screenshot of `area` (screen coordinates, the toolkit's units, drawn
// at `scale` display pixels each), taken at once; empty when the screen
// cannot be read from here.
ScreenFrame grabScreen(const wxRect& area, double scale = 1.0);

class ScreenRecorder {
public:
    // Starts taking `area` of the screen (as for grabScreen) every
    // `interval`. ok() is false when the screen cannot be read from here.
    ScreenRecorder(const wxRect& area, std::chrono::milliseconds interval, double scale = 1.0);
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

    wxRect area_;  // in display pixels
    double scale_;
    std::chrono::milliseconds interval_;
    bool ok_ = false;
    std::atomic<bool> stopping_{false};
    std::vector<ScreenFrame> frames_;
    std::thread thread_;
    Screen* screen_ = nullptr;
};

}  // namespace picarta::test
