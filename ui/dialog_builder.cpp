#include "dialog_builder.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dcclient.h>
#include <wx/listctrl.h>
#include <wx/spinbutt.h>
#include <wx/settings.h>
#include <wx/statbox.h>
#include <wx/sysopt.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "arrow_spin.h"
#include "digits_only.h"
#include "picture_area.h"
#include "picture_settings.h"

namespace picarta::ui {

using res::ControlKind;
using res::ControlTemplate;

// Negative template ids become wxID_ANY, so such controls cannot be looked up by their template id
// afterwards.
int toolkitId(int templateId) {
    if (templateId == res::IDC_OK) return wxID_OK;
    if (templateId == res::IDC_CANCEL) return wxID_CANCEL;
    if (templateId < 0) return wxID_ANY;
    return templateId;
}

namespace {

// A drop-down's template height includes its open list; closed, it is a
// standard edit-field height.
constexpr int CLOSED_DROPDOWN_HEIGHT = 12;

// On Windows (as Wine runs it) a drop-down list's erase draws nothing and the
// list paints its field after the rest of the window, so until then the
// field shows what was there before: black on a window shown for the first
// time. Filling it with the field colour on erase leaves no such gap.
void fillFieldWhenErased(wxChoice* choice) {
#ifdef __WXMSW__
    choice->Bind(wxEVT_ERASE_BACKGROUND, [choice](wxEraseEvent& event) {
        const wxColour field = wxSystemSettings::GetColour(
            choice->IsEnabled() ? wxSYS_COLOUR_WINDOW : wxSYS_COLOUR_BTNFACE);
        event.GetDC()->SetBrush(wxBrush(field));
        event.GetDC()->SetPen(*wxTRANSPARENT_PEN);
        event.GetDC()->DrawRectangle(wxRect(choice->GetClientSize()));
    });
#else
    (void)choice;
#endif
}

wxWindow* createControl(wxWindow* parent, const ControlTemplate& c, const wxPoint& pos,
                        const wxSize& size) {
    const int id = toolkitId(c.id);
    const wxString text = wxString::FromUTF8(c.text);
    switch (c.kind) {
    case ControlKind::Button: {
        auto* button = new wxButton(parent, id, text, pos, size);
        if (c.style & res::STYLE_DEFAULT) button->SetDefault();
        return button;
    }
    case ControlKind::IconButton:
        return new wxButton(parent, id, text, pos, size, wxBU_NOTEXT);
    case ControlKind::Label:
        return new wxStaticText(parent, id, text, pos, size,
                                wxST_NO_AUTORESIZE |
                                    ((c.style & res::STYLE_RIGHT) ? wxALIGN_RIGHT : wxALIGN_LEFT));
    case ControlKind::GroupBox:
        return new wxStaticBox(parent, id, text, pos, size);
    case ControlKind::Picture:
        return new PictureArea(parent, id, pos, size);
    case ControlKind::Edit: {
        long style = (c.style & res::STYLE_READONLY) ? wxTE_READONLY : 0;
        auto* edit = new wxTextCtrl(parent, id, text, pos, size, style);
        if (c.style & res::STYLE_DIGITS) acceptDigitsOnly(edit);
        return edit;
    }
    case ControlKind::Spin:
#ifdef __WXMSW__
    {
        auto* spin = new wxSpinButton(parent, id, pos, size, wxSP_VERTICAL);
        // The position is never used: every step is worked out from the field.
        spin->SetRange(-32768, 32767);
        return spin;
    }
#else
        return new ArrowSpin(parent, id, pos, size);
#endif
    case ControlKind::DropDown: {
        auto* choice = new wxChoice(parent, id, pos, size);
        fillFieldWhenErased(choice);
        return choice;
    }
    case ControlKind::CheckBox:
        return new wxCheckBox(parent, id, text, pos, size);
    case ControlKind::ReportList: {
        long style = wxLC_REPORT;
        if (c.style & res::STYLE_SINGLE_SEL) style |= wxLC_SINGLE_SEL;
        if (c.style & res::STYLE_BORDER) style |= wxBORDER_SUNKEN;
        return new wxListCtrl(parent, id, pos, size, style);
    }
    case ControlKind::BlackFrame:
        return nullptr;
    }
    return nullptr;
}

// Narrower, the arrows could not be told apart.
constexpr int MIN_SPIN_WIDTH = 9;

bool takesFocus(ControlKind kind) {
    return kind != ControlKind::Label && kind != ControlKind::GroupBox &&
           kind != ControlKind::BlackFrame && kind != ControlKind::Picture;
}

bool hasNaturalHeight(ControlKind kind) {
    return kind == ControlKind::Button || kind == ControlKind::Edit ||
           kind == ControlKind::DropDown || kind == ControlKind::CheckBox;
}

bool hasTextWidth(ControlKind kind) {
    return kind == ControlKind::Button || kind == ControlKind::CheckBox ||
           kind == ControlKind::Label;
}

// Measuring must use the closed height. With the open list counted in, a drop-down would seem to
// have room to spare and never raise the vertical scale.
int templateHeight(const ControlTemplate& c) {
    return c.kind == ControlKind::DropDown ? CLOSED_DROPDOWN_HEIGHT : c.height;
}

// How much wider and taller than the dialog units the controls need to be.
void measureScales(wxWindow* parent, const res::DialogTemplate& dialog, double& xScale,
                   double& yScale) {
    // Starting at 1.0 means the layout can grow but never shrink below its dialog units.
    xScale = yScale = 1.0;
    for (const ControlTemplate& c : dialog.controls) {
        if (!hasNaturalHeight(c.kind) && !hasTextWidth(c.kind)) continue;
        // The probe is created with the default size, so that GetBestSize() reports what the
        // toolkit wants and not what the template gives.
        wxWindow* probe = createControl(parent, c, wxDefaultPosition, wxDefaultSize);
        // An empty drop-down has no text to measure; this entry has both a tall letter and a
        // descender.
        if (auto* choice = dynamic_cast<wxChoice*>(probe)) choice->Append("Xg");
        const wxSize best = probe->GetBestSize();
        const wxSize units = parent->ConvertDialogToPixels(wxSize(c.width, templateHeight(c)));
        // The largest ratio wins. A button needing 30 pixels where its units give 24 raises yScale
        // to at least 1.25. Labels count here because buildDialog() does not heighten them one by
        // one later.
        if ((hasNaturalHeight(c.kind) || c.kind == ControlKind::Label) && units.y > 0)
            yScale = std::max(yScale, double(best.y) / units.y);
        if (hasTextWidth(c.kind) && units.x > 0 && c.text[0] != '\0')
            xScale = std::max(xScale, double(best.x) / units.x);
        // Probes carry the same ids as the real controls, so they must be gone before those are
        // created and looked up.
        probe->Destroy();
    }
}

// A label's control: the one that starts just right of the label's end, on
// the label's row (dialog units).
constexpr int LABEL_GAP = 8;

const ControlTemplate* controlOfLabel(const res::DialogTemplate& dialog, const ControlTemplate& label) {
    const ControlTemplate* nearest = nullptr;
    for (const ControlTemplate& c : dialog.controls) {
        if (!takesFocus(c.kind)) continue;
        const int gap = c.x - (label.x + label.width);
        const bool sameRow = c.y < label.y + label.height && label.y < c.y + templateHeight(c);
        if (sameRow && gap >= 0 && gap <= LABEL_GAP && (!nearest || c.x < nearest->x)) nearest = &c;
    }
    return nearest;
}

// A label's text stands on the same baseline as its control's text, as in
// the Windows layout: GTK's fields are much taller than the text, which
// they centre, so a label at the template's top would stand well above it.
// Both texts are in the dialog's font, so centring the label's line on the
// control puts it on the control's baseline.
void alignLabelsWithTheirControls(const res::DialogTemplate& dialog,
                                  const std::vector<wxWindow*>& controls) {
    for (size_t i = 0; i < dialog.controls.size(); ++i) {
        const ControlTemplate& label = dialog.controls[i];
        if (label.kind != ControlKind::Label) continue;
        const ControlTemplate* partner = controlOfLabel(dialog, label);
        if (!partner) continue;
        wxWindow* control = controls[size_t(partner - dialog.controls.data())];
        wxRect rect = controls[i]->GetRect();
        const wxRect beside = control->GetRect();
        // A label draws its text from its top: that line is centred, and the
        // label keeps the height the toolkit wants below it.
        const int line = controls[i]->GetTextExtent(controls[i]->GetLabel()).y;
        rect.y = beside.y + (beside.height - line) / 2;
        rect.height = std::max(line, controls[i]->GetBestSize().y);
        controls[i]->SetSize(rect);
    }
}

// Black frames are painted by the dialog itself, inside group boxes. On
// Windows a group box paints its whole inside by default, over what its
// parent drew there; the toolkit's documented option (read when a box is
// created, and only on Windows) leaves the inside to the parent.
void letParentPaintInsideGroupBoxes() {
    wxSystemOptions::SetOption("msw.staticbox.optimized-paint", 0);
}

struct FramePainter {
    std::vector<wxRect> frames;
};

}  // namespace

double windowsPixelScale(int builtWidth, int templateWidth) {
    return templateWidth > 0 ? builtWidth / (templateWidth * WINDOWS_PIXELS_PER_DIALOG_UNIT_X) : 1.0;
}

wxRect templateRect(wxWindow* parent, const BuiltDialog& built, int x, int y, int width,
                    int height) {
    const wxPoint origin = parent->ConvertDialogToPixels(wxPoint(x, y));
    const wxSize size = parent->ConvertDialogToPixels(wxSize(width, height));
    return wxRect(int(std::lround(origin.x * built.xScale)), int(std::lround(origin.y * built.yScale)),
                  int(std::lround(size.x * built.xScale)), int(std::lround(size.y * built.yScale)));
}

BuiltDialog buildDialog(wxWindow* parent, const res::DialogTemplate& dialog,
                        const ControlFactory& factory) {
    BuiltDialog built;
    parent->SetLabel(wxString::FromUTF8(dialog.caption));
    measureScales(parent, dialog, built.xScale, built.yScale);

    auto frames = std::make_shared<FramePainter>();
    if (std::any_of(dialog.controls.begin(), dialog.controls.end(),
                    [](const ControlTemplate& c) { return c.kind == ControlKind::BlackFrame; }))
        letParentPaintInsideGroupBoxes();
    wxTextCtrl* lastEdit = nullptr;
    std::vector<std::pair<const ControlTemplate*, wxRect>> pictures;
    for (const ControlTemplate& c : dialog.controls) {
        wxRect rect = templateRect(parent, built, c.x, c.y, c.width, c.height);
        if (c.kind == ControlKind::Picture) {
            // One for one: the picture's pixels are the screen's, whatever the font.
            rect.SetSize(wxSize(SCREEN_WIDTH, SCREEN_HEIGHT));
            pictures.push_back({&c, rect});
        }
        if (c.kind == ControlKind::BlackFrame) {
            for (const auto& [picture, area] : pictures) {
                if (!wxRect(c.x, c.y, c.width, c.height).Contains(picture->x, picture->y)) continue;
                // A frame around a picture holds that picture, with the
                // template's margin between them on every side.
                const wxSize margin(area.x - rect.x, area.y - rect.y);
                rect.SetSize(area.GetSize() + margin * 2);
            }
            frames->frames.push_back(rect);
            built.controls.push_back(nullptr);
            continue;
        }
        if (c.kind == ControlKind::DropDown)
            rect.height = templateRect(parent, built, 0, 0, 0, CLOSED_DROPDOWN_HEIGHT).height;
        wxWindow* control = factory ? factory(parent, c, rect.GetPosition(), rect.GetSize()) : nullptr;
        if (!control) control = createControl(parent, c, rect.GetPosition(), rect.GetSize());
        if (hasNaturalHeight(c.kind)) {
            // Never shorter than the toolkit needs, centred on the template row.
            const int needed = control->GetBestSize().y;
            if (rect.height < needed) {
                rect.y -= (needed - rect.height) / 2;
                rect.height = needed;
                control->SetSize(rect);
            }
        }
        // Only the template's tab stops are reached with Tab: the spin
        // controls go with their fields, and read-only fields are skipped.
        if (takesFocus(c.kind) && !(c.style & res::STYLE_TABSTOP)) control->DisableFocusFromKeyboard();
        if (c.kind == ControlKind::Edit) lastEdit = static_cast<wxTextCtrl*>(control);
        if (c.kind == ControlKind::Spin && lastEdit) {
            // Like an up-down control aligned to its buddy: the arrows take the
            // field's right end, at the field's height, so neither covers the other.
            // The field keeps room for a three-digit number ("100", one past
            // either field's range, must show whole).
            wxRect field = lastEdit->GetRect();
            const int room = lastEdit->GetSizeFromTextSize(lastEdit->GetTextExtent("000").x).x;
            const int width = std::max(std::min({rect.width, field.width / 2, field.width - room}),
                                       MIN_SPIN_WIDTH);
            field.width -= width;
            lastEdit->SetSize(field);
            control->SetSize(wxRect(field.GetRight() + 1, field.y, width, field.height));
            // The spin steps the field before it; the arrow keys there step too.
            lastEdit->Bind(wxEVT_KEY_DOWN, [control](wxKeyEvent& event) {
                if (event.GetKeyCode() == WXK_UP) sendSpinStep(control, +1);
                else if (event.GetKeyCode() == WXK_DOWN) sendSpinStep(control, -1);
                else event.Skip();
            });
        }
        built.controls.push_back(control);
    }
    alignLabelsWithTheirControls(dialog, built.controls);
    if (!frames->frames.empty()) {
        parent->Bind(wxEVT_PAINT, [parent, frames](wxPaintEvent&) {
            wxPaintDC dc(parent);
            dc.SetPen(*wxBLACK_PEN);
            dc.SetBrush(*wxTRANSPARENT_BRUSH);
            for (const wxRect& r : frames->frames) dc.DrawRectangle(r);
        });
    }
    const wxRect whole = templateRect(parent, built, 0, 0, dialog.width, dialog.height);
    parent->SetClientSize(whole.GetSize());
    return built;
}

}  // namespace picarta::ui
