/*
 * Paints two stacked arrow boxes and turns a mouse press on either into a wxSpinEvent whose
 * position is the step. Presses go through step, which runs the handlers before it returns.
 * sendSpinStep calls step for an ArrowSpin and builds the same event itself for another window.
 */
#include "arrow_spin.h"

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/settings.h>
#include <wx/spinbutt.h>

namespace picarta::ui {

ArrowSpin::ArrowSpin(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size)
    : wxWindow(parent, id, pos, size, wxBORDER_NONE) {
    // wxAutoBufferedPaintDC requires this style.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &ArrowSpin::onPaint, this);
    Bind(wxEVT_LEFT_DOWN, &ArrowSpin::onLeftDown, this);
    // The second of two quick presses arrives as a double click, so without this binding it would
    // be lost.
    Bind(wxEVT_LEFT_DCLICK, &ArrowSpin::onLeftDown, this);
}

void ArrowSpin::step(int delta) {
    wxSpinEvent event(delta > 0 ? wxEVT_SPIN_UP : wxEVT_SPIN_DOWN, GetId());
    event.SetEventObject(this);
    event.SetPosition(delta);
    GetEventHandler()->ProcessEvent(event);
}

void sendSpinStep(wxWindow* spin, int delta) {
    if (auto* arrows = dynamic_cast<ArrowSpin*>(spin)) {
        arrows->step(delta);
        return;
    }
    wxSpinEvent event(delta > 0 ? wxEVT_SPIN_UP : wxEVT_SPIN_DOWN, spin->GetId());
    event.SetEventObject(spin);
    event.SetPosition(delta);
    spin->GetEventHandler()->ProcessEvent(event);
}

void ArrowSpin::onPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
    dc.Clear();
    const int half = size.y / 2;
    dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW)));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(0, 0, size.x, half);
    dc.DrawRectangle(0, half, size.x, size.y - half);
    dc.SetPen(*wxBLACK_PEN);
    dc.SetBrush(*wxBLACK_BRUSH);
    const int cx = size.x / 2;
    // For 16 x 20, half is 10 and r is min(4, 3) = 3; the floor of 2 keeps tiny arrows visible.
    const int r = std::max(2, std::min(size.x / 4, half / 3));
    const wxPoint up[] = {{cx - r, half / 2 + r / 2}, {cx + r, half / 2 + r / 2}, {cx, half / 2 - r / 2 - 1}};
    const int mid = half + (size.y - half) / 2;
    const wxPoint down[] = {{cx - r, mid - r / 2}, {cx + r, mid - r / 2}, {cx, mid + r / 2 + 1}};
    dc.DrawPolygon(3, up);
    dc.DrawPolygon(3, down);
}

void ArrowSpin::onLeftDown(wxMouseEvent& event) {
    // Splits at the same height as onPaint: at height 21, y 10 already steps down.
    step(event.GetY() < GetClientSize().y / 2 ? +1 : -1);
}

}  // namespace picarta::ui
