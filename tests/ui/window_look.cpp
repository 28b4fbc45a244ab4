#include "window_look.h"

#include <algorithm>
#include <cstdlib>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>

namespace picarta::test {

namespace {

// Below these brightnesses (0 to 255) a pixel counts as black, as part of a
// black line, and as ink of a text.
constexpr int NEAR_BLACK = 64;
constexpr int LINE_DARK = 100;
constexpr int INK_DARK = 128;

int brightness(const wxImage& image, int x, int y) {
    return (299 * image.GetRed(x, y) + 587 * image.GetGreen(x, y) + 114 * image.GetBlue(x, y)) /
           1000;
}

bool isInk(const wxImage& image, const wxRect& box, int x, int y) {
    return box.Contains(x, y) && brightness(image, x, y) < INK_DARK;
}

}  // namespace

double darkShare(const wxImage& image, const wxRect& area) {
    const wxRect inside = area.Intersect(wxRect(image.GetSize()));
    if (inside.IsEmpty()) return 0.0;
    long dark = 0;
    for (int y = inside.y; y < inside.GetBottom() + 1; ++y)
        for (int x = inside.x; x < inside.GetRight() + 1; ++x)
            if (brightness(image, x, y) < NEAR_BLACK) ++dark;
    return double(dark) / (double(inside.width) * inside.height);
}

std::optional<wxRect> frameAround(const wxImage& image, const wxPoint& inside,
                                  const wxRect& within) {
    const wxRect bounds = within.Intersect(wxRect(image.GetSize()));
    if (!bounds.Contains(inside)) return std::nullopt;
    auto onLine = [&](int x, int y) {
        return bounds.Contains(x, y) && brightness(image, x, y) < LINE_DARK;
    };
    int left = inside.x - 1;
    while (left >= bounds.x && !onLine(left, inside.y)) --left;
    int top = inside.y - 1;
    while (top >= bounds.y && !onLine(inside.x, top)) --top;
    if (left < bounds.x || top < bounds.y || !onLine(left, top)) return std::nullopt;
    int right = left;
    while (onLine(right + 1, top)) ++right;
    int bottom = top;
    while (onLine(left, bottom + 1)) ++bottom;
    if (right <= inside.x || bottom <= inside.y) return std::nullopt;
    for (int y = top; y <= bottom; ++y)
        if (!onLine(right, y)) return std::nullopt;
    for (int x = left; x <= right; ++x)
        if (!onLine(x, bottom)) return std::nullopt;
    return wxRect(wxPoint(left, top), wxPoint(right, bottom));
}

wxRect inkBox(const wxImage& image, const wxRect& area) {
    const wxRect inside = area.Intersect(wxRect(image.GetSize()));
    int left = inside.GetRight() + 1, top = inside.GetBottom() + 1, right = -1, bottom = -1;
    for (int y = inside.y; y < inside.GetBottom() + 1; ++y)
        for (int x = inside.x; x < inside.GetRight() + 1; ++x)
            if (brightness(image, x, y) < INK_DARK) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (right < 0) return wxRect();
    return wxRect(wxPoint(left, top), wxPoint(right, bottom));
}

wxImage renderedText(const wxString& text, const wxFont& font) {
    wxMemoryDC dc;
    dc.SetFont(font);
    const wxSize extent = dc.GetTextExtent(text);
    wxBitmap bitmap(extent.x + 4, extent.y + 4, 24);
    dc.SelectObject(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetFont(font);
    dc.SetTextForeground(*wxBLACK);
    dc.DrawText(text, 2, 2);
    dc.SelectObject(wxNullBitmap);
    return bitmap.ConvertToImage();
}

bool showsSameInk(const wxImage& image, const wxRect& area, const wxImage& expected) {
    const wxRect shown = inkBox(image, area);
    const wxRect wanted = inkBox(expected, wxRect(expected.GetSize()));
    if (shown.IsEmpty() || wanted.IsEmpty()) return false;
    if (std::abs(shown.width - wanted.width) > 1 || std::abs(shown.height - wanted.height) > 1)
        return false;
    // Laid over each other at the top-left of their ink, the two may differ
    // by a pixel where the smoothing of an edge fell the other way, not by a
    // letter: ink counts as matched when the other has ink at most a pixel
    // away, and a few unmatched pixels in a hundred are allowed. (A whole
    // heading leaves none or one unmatched; the same text mirrored, in the
    // same box, about seven in a hundred at an unsmoothed font.)
    auto near = [](const wxImage& in, const wxRect& box, int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (isInk(in, box, box.x + x + dx, box.y + y + dy)) return true;
        return false;
    };
    long inked = 0, unmatched = 0;
    for (int y = 0; y < std::max(shown.height, wanted.height); ++y)
        for (int x = 0; x < std::max(shown.width, wanted.width); ++x) {
            const bool a = isInk(image, shown, shown.x + x, shown.y + y);
            const bool b = isInk(expected, wanted, wanted.x + x, wanted.y + y);
            inked += a + b;
            if (a && !near(expected, wanted, x, y)) ++unmatched;
            if (b && !near(image, shown, x, y)) ++unmatched;
        }
    return unmatched * 25 <= inked;
}

}  // namespace picarta::test
