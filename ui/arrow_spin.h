#pragma once
// A small up/down arrow pair that steps the field beside it. Sends
// wxEVT_SPIN_UP / wxEVT_SPIN_DOWN with its id for every step; the event's
// position is the step, +1 or -1. The toolkit's own spin button is used on
// Windows; GTK's is far too wide to sit against a field's edge.

#include <wx/window.h>

namespace picarta::ui {

class ArrowSpin : public wxWindow {
public:
    ArrowSpin(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size);
    // Sends one step, as a click on an arrow does.
    void step(int delta);
    // A click steps the field and leaves the focus where it is, as with
    // Windows' up-down control.
    bool AcceptsFocus() const override { return false; }

private:
    void onPaint(wxPaintEvent& event);
    void onLeftDown(wxMouseEvent& event);
};

// Sends one step from a spin control made by the builder, whichever kind.
void sendSpinStep(wxWindow* spin, int delta);

}  // namespace picarta::ui
