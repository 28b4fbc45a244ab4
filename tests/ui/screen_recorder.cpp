/*
 * Reads part of the display into frames of RGB bytes and measures dark ink in them. A Screen, in
 * one version for Windows and one for X11, copies display pixels into a frame; grabScreen uses one
 * for a single shot, while the recorder's thread keeps grabbing with its own until stop() joins
 * it. The frames are shared without a lock, so they may be read only after that join. Callers give
 * areas in the toolkit's units, which are scaled to display pixels both when grabbing and when
 * measuring.
 */
#include "screen_recorder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#ifdef __WXMSW__
#include <windows.h>
#else
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

namespace picarta::test {

namespace {

// The display pixels of `area` (units) in a frame of `scale`, clipped to it.
wxRect displayPixels(const ScreenFrame& frame, const wxRect& area) {
    // The edges are rounded outwards, so a partly covered pixel counts: at scale 1.5, x 3 and
    // width 3 span 4.5 to 9, which gives columns 4 to 8. An area wholly outside the frame comes
    // out with no size, and the callers' loops then do not run.
    const int left = int(std::floor(area.x * frame.scale)), top = int(std::floor(area.y * frame.scale));
    const int right = int(std::ceil((area.x + area.width) * frame.scale));
    const int bottom = int(std::ceil((area.y + area.height) * frame.scale));
    return wxRect(left, top, right - left, bottom - top).Intersect(wxRect(0, 0, frame.width, frame.height));
}

// The weights add up to 1000, so white gives exactly 255. Pure red gives 76 and counts as dark at
// the default threshold of 110; pure green gives 149 and does not.
int luminanceOf(const uint8_t* p) { return (299 * p[0] + 587 * p[1] + 114 * p[2]) / 1000; }

}  // namespace

// Positions outside the frame are read from its nearest edge. The frame must not be empty, since a
// width of 0 would leave the clamp an upper bound of -1.
const uint8_t* ScreenFrame::pixel(int x, int y) const {
    const int px = std::clamp(int(std::floor(x * scale)), 0, width - 1);
    const int py = std::clamp(int(std::floor(y * scale)), 0, height - 1);
    return &rgb[(size_t(py) * size_t(width) + size_t(px)) * 3];
}

int ScreenFrame::luminance(int x, int y) const { return luminanceOf(pixel(x, y)); }

int ScreenFrame::darkPixels(const wxRect& area, int threshold) const {
    const wxRect inside = displayPixels(*this, area);
    int count = 0;
    for (int y = inside.y; y <= inside.GetBottom(); ++y)
        for (int x = inside.x; x <= inside.GetRight(); ++x)
            if (luminanceOf(&rgb[(size_t(y) * size_t(width) + size_t(x)) * 3]) < threshold) ++count;
    return count;
}

double ScreenFrame::textBaseline(const wxRect& area, int threshold) const {
    const wxRect inside = displayPixels(*this, area);
    auto lum = [&](int x, int y) { return luminanceOf(&rgb[(size_t(y) * size_t(width) + size_t(x)) * 3]); };
    std::map<int, int> columnsEndingOn;
    // Scanning down each column leaves its lowest dark row in bottom, or -1 when it has no ink. A
    // column whose ink reaches the last row is left out, because the row below it lies outside the
    // area.
    for (int x = inside.x; x <= inside.GetRight(); ++x) {
        int bottom = -1;
        for (int y = inside.y; y <= inside.GetBottom(); ++y)
            if (lum(x, y) < threshold) bottom = y;
        // Only a flat bottom ends sharply, on the baseline (or a descender's
        // line); a round one fades out over a row or two.
        if (bottom >= 0 && bottom < inside.GetBottom() && lum(x, bottom + 1) >= 200) ++columnsEndingOn[bottom];
    }
    // The map goes from the top row down and only a larger count replaces the best one, so on a
    // tie the upper row wins.
    int baseline = -1, most = 0;
    for (auto [row, columns] : columnsEndingOn)
        if (columns > most) {
            baseline = row;
            most = columns;
        }
    // The baseline is the lower edge of the ink row, hence the added 1: row 29 at scale 2 gives
    // 15.0 units.
    return baseline < 0 ? -1.0 : (baseline + 1) / scale;
}

bool ScreenFrame::writePpm(const std::string& path) const {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    std::fprintf(file, "P6\n%d %d\n255\n", width, height);
    const bool ok = std::fwrite(rgb.data(), 1, rgb.size(), file) == rgb.size();
    // fclose comes first so that the file is closed even after a short write; its result also
    // reports data that could not be flushed.
    return std::fclose(file) == 0 && ok;
}

#ifdef __WXMSW__

// GDI may be used from any thread; the screen's device context is shared.
struct ScreenRecorder::Screen {
    bool ready() const { return true; }
    bool grab(const wxRect& area, ScreenFrame& frame) {
        HDC screen = ::GetDC(nullptr);
        if (screen == nullptr) return false;
        HDC memory = ::CreateCompatibleDC(screen);
        HBITMAP bitmap = ::CreateCompatibleBitmap(screen, area.width, area.height);
        HGDIOBJ old = ::SelectObject(memory, bitmap);
        bool ok = ::BitBlt(memory, 0, 0, area.width, area.height, screen, area.x, area.y, SRCCOPY) != 0;
        ::SelectObject(memory, old);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = area.width;
        info.bmiHeader.biHeight = -area.height;  // top row first
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        // At 4 bytes a pixel each row is already a multiple of 4 bytes, so GDI adds no padding and
        // the pixels can be indexed straight through.
        std::vector<uint8_t> bgra(size_t(area.width) * size_t(area.height) * 4);
        // After a failed copy this is skipped, but the handles below are still released before the
        // early return.
        ok = ok && ::GetDIBits(memory, bitmap, 0, UINT(area.height), bgra.data(), &info, DIB_RGB_COLORS) ==
                       area.height;
        ::DeleteObject(bitmap);
        ::DeleteDC(memory);
        ::ReleaseDC(nullptr, screen);
        if (!ok) return false;
        frame.width = area.width;
        frame.height = area.height;
        frame.rgb.resize(size_t(area.width) * size_t(area.height) * 3);
        // GDI stores blue first, so bytes 0 and 2 change places and the fourth is dropped.
        for (size_t i = 0, n = size_t(area.width) * size_t(area.height); i < n; ++i) {
            frame.rgb[i * 3] = bgra[i * 4 + 2];
            frame.rgb[i * 3 + 1] = bgra[i * 4 + 1];
            frame.rgb[i * 3 + 2] = bgra[i * 4];
        }
        return true;
    }
};

#else

// A connection of its own to the display, used by the recording thread
// only: the toolkit's connection belongs to the window's thread.
struct ScreenRecorder::Screen {
    Display* display = XOpenDisplay(nullptr);
    ~Screen() {
        if (display != nullptr) XCloseDisplay(display);
    }
    bool ready() const { return display != nullptr; }
    bool grab(const wxRect& area, ScreenFrame& frame) {
        XImage* image = XGetImage(display, DefaultRootWindow(display), area.x, area.y,
                                  unsigned(area.width), unsigned(area.height), AllPlanes, ZPixmap);
        if (image == nullptr) return false;
        frame.width = area.width;
        frame.height = area.height;
        frame.rgb.resize(size_t(area.width) * size_t(area.height) * 3);
        auto channel = [](unsigned long pixel, unsigned long mask) {
            // Without this check the loop below would find no set bit to stop at.
            if (mask == 0) return uint8_t(0);
            int shift = 0;
            while (((mask >> shift) & 1) == 0) ++shift;
            const unsigned long top = mask >> shift;
            // Stretches a channel of any depth to 0 to 255: with mask 0xF800 the shift is 11 and
            // top is 31, so a value of 16 becomes 131 and 31 becomes 255.
            return uint8_t(((pixel & mask) >> shift) * 255 / top);
        };
        uint8_t* out = frame.rgb.data();
        for (int y = 0; y < area.height; ++y)
            for (int x = 0; x < area.width; ++x) {
                const unsigned long pixel = XGetPixel(image, x, y);
                *out++ = channel(pixel, image->red_mask);
                *out++ = channel(pixel, image->green_mask);
                *out++ = channel(pixel, image->blue_mask);
            }
        XDestroyImage(image);
        return true;
    }
};

#endif

namespace {

wxRect inDisplayPixels(const wxRect& area, double scale) {
    return wxRect(int(std::lround(area.x * scale)), int(std::lround(area.y * scale)),
                  int(std::lround(area.width * scale)), int(std::lround(area.height * scale)));
}

}  // namespace

ScreenFrame grabScreen(const wxRect& area, double scale) {
    ScreenRecorder::Screen screen;
    ScreenFrame frame;
    // A failed grab returns a fresh frame, whose width of 0 is what empty() tests.
    if (!screen.ready() || !screen.grab(inDisplayPixels(area, scale), frame)) return ScreenFrame{};
    frame.scale = scale;
    return frame;
}

// Takes one trial frame on the caller's thread to set ok_, then drops it. The recording thread
// starts only afterwards, so the two do not use the Screen at the same time; when the trial fails
// no thread starts and stop() returns no frames.
ScreenRecorder::ScreenRecorder(const wxRect& area, std::chrono::milliseconds interval, double scale)
    : area_(inDisplayPixels(area, scale)), scale_(scale), interval_(interval), screen_(new Screen) {
    if (!screen_->ready()) return;
    ScreenFrame first;
    ok_ = screen_->grab(area_, first);
    if (!ok_) return;
    thread_ = std::thread([this] { run(); });
}

// The thread has to be joined before the Screen it grabs with is deleted.
ScreenRecorder::~ScreenRecorder() {
    stop();
    delete screen_;
}

void ScreenRecorder::run() {
    const auto start = std::chrono::steady_clock::now();
    auto next = start;
    while (!stopping_) {
        ScreenFrame frame;
        // A failed grab leaves a gap in the recording rather than ending it, so the frames' times
        // may lie further apart than the interval.
        if (screen_->grab(area_, frame)) {
            frame.scale = scale_;
            frame.at = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - start);
            frames_.push_back(std::move(frame));
        }
        // Stepping from the planned time, not from now, keeps the grabs' own duration from adding
        // up. After a slow grab the planned time may already be past, and the next grab follows
        // without a pause.
        next += interval_;
        std::this_thread::sleep_until(next);
    }
}

// May wait for the rest of an interval, as the flag is looked at only between grabs. A second
// call, such as the destructor's, finds nothing to join and returns an empty list.
std::vector<ScreenFrame> ScreenRecorder::stop() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    return std::move(frames_);
}

}  // namespace picarta::test
