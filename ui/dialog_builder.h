#pragma once
// Creates a dialog's controls from its template (res/dialog_templates.h).

#include <functional>
#include <vector>

#include <wx/window.h>

#include "dialog_templates.h"

namespace picarta::ui {

// The toolkit's id for a template id: 1 and 2 are OK and Cancel.
int toolkitId(int templateId);

// Makes a control itself instead of the builder (for example a list that
// reads its rows from a model); returns nullptr to let the builder do it.
using ControlFactory = std::function<wxWindow*(wxWindow* parent, const res::ControlTemplate&,
                                               const wxPoint&, const wxSize&)>;

struct BuiltDialog {
    double xScale = 1.0;  // how much wider and taller than the dialog units
    double yScale = 1.0;  // the controls had to be laid out
    std::vector<wxWindow*> controls;  // in template order, nullptr for black frames
};

// Sets the caption, creates every control of `dialog` on `parent` in template
// order (which is the Tab order) and sizes the parent's client area.
// Dialog units come from the parent's font. GTK controls are taller and
// wider than the dialog units allow; the whole layout is stretched evenly so
// that the largest shortfall fits, which keeps the arrangement.
// Spin controls take the right end of the edit field just before them and
// step it, also by the Up and Down keys in that field; only the template's
// tab stops are reached with Tab. Picture controls hold a 240 x 160 picture
// in pixels, and a black frame around one holds it with the template's
// margin; black frames are painted by the parent. A label just left of a
// control on its row stands on that control's text baseline.
BuiltDialog buildDialog(wxWindow* parent, const res::DialogTemplate& dialog,
                        const ControlFactory& factory = {});

// Windows lays the templates out with an 8-point MS Shell Dlg font, whose
// dialog unit is 1.5 pixels across; sizes given in pixels for that layout
// (the list's columns) are meant for it.
inline constexpr double WINDOWS_PIXELS_PER_DIALOG_UNIT_X = 1.5;
// How many pixels of this layout one pixel of the Windows layout is, across,
// for a control `templateWidth` dialog units wide that was built `builtWidth`
// pixels wide.
double windowsPixelScale(int builtWidth, int templateWidth);

// Pixel rectangle of a template rectangle on a built dialog.
wxRect templateRect(wxWindow* parent, const BuiltDialog& built, int x, int y, int width,
                    int height);

}  // namespace picarta::ui
