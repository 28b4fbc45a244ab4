/*
 * Stores the bitmap it is given and asks for a repaint; the paint handler then redraws the whole
 * window from the stored one.
 */
#include "picture_area.h"

#include <wx/dcbuffer.h>

namespace picarta::ui {

PictureArea::PictureArea(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size)
    : wxWindow(parent, id, pos, size, wxBORDER_NONE) {
    // wxAutoBufferedPaintDC in onPaint needs this style, which keeps the system from erasing the
    // background first.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &PictureArea::onPaint, this);
}

void PictureArea::SetBitmap(const wxBitmap& bitmap) {
    bitmap_ = bitmap;
    Refresh();
}

void PictureArea::onPaint(wxPaintEvent&) {
    // Drawn off screen first: the old picture never shows half replaced.
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(GetParent()->GetBackgroundColour()));
    dc.Clear();
    if (bitmap_.IsOk()) dc.DrawBitmap(bitmap_, 0, 0, false);
}

}  // namespace picarta::ui
