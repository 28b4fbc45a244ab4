#pragma once
// A picture control of a fixed size that shows its bitmap one for one from
// its top-left corner; what the bitmap does not cover shows the window's
// background. Its size never follows the bitmap, so a new picture is drawn
// in its place at once, without waiting for the toolkit to lay the window
// out again.

#include <wx/bitmap.h>
#include <wx/window.h>

namespace picarta::ui {

class PictureArea : public wxWindow {
public:
    PictureArea(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size);

    // Shows `bitmap` (wxNullBitmap: nothing) and replaces the one shown.
    void SetBitmap(const wxBitmap& bitmap);
    const wxBitmap& GetBitmap() const { return bitmap_; }

    bool AcceptsFocus() const override { return false; }

private:
    void onPaint(wxPaintEvent& event);

    wxBitmap bitmap_;
};

}  // namespace picarta::ui
