/*
 * Builds the program's dialogs for real and measures their controls against the templates they
 * come from: order, texts, overlaps, clipping and fit on the screen. Most tests go through the
 * same list of dialogs, making each one afresh and destroying it at the end of its round. Controls
 * are paired with template entries by position, which works only while the children are created in
 * template order and black frames get no window; the first test checks exactly that.
 */
#include "dialog_builder.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "dialog_templates.h"
#include "main_dlg.h"
#include "options_dlg.h"

namespace picarta::ui {
namespace {

using res::ControlKind;

// Pairs a template with a function that makes its dialog. Each call of `make` gives a new dialog,
// which the caller must Destroy().
struct Built {
    const res::DialogTemplate* dialog;
    std::function<wxDialog*()> make;
};

std::vector<Built> everyDialog() {
    return {{&res::MAIN_DIALOG, [] { return static_cast<wxDialog*>(new CMainDlg(nullptr)); }},
            {&res::OPTIONS_DIALOG, [] { return static_cast<wxDialog*>(new COptionsDlg(nullptr)); }},
            // The about box is the application's (app/); the same frame and
            // template as it has.
            {&res::ABOUT_DIALOG, [] {
                 auto* about = new wxDialog(nullptr, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                                            wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU);
                 buildDialog(about, res::ABOUT_DIALOG);
                 return about;
             }}};
}

TEST(DialogBuilder, CreatesTheControlsInTemplateOrder) {
    // Creation order is the Tab order.
    for (const Built& built : everyDialog()) {
        SCOPED_TRACE(built.dialog->caption);
        wxDialog* dialog = built.make();
        EXPECT_EQ(dialog->GetTitle(), built.dialog->caption);
        std::vector<int> expected, actual;
        // A black frame has no window of its own, so it must not take a place in the expected
        // order.
        for (const auto& c : built.dialog->controls)
            if (c.kind != ControlKind::BlackFrame) expected.push_back(toolkitId(c.id));
        // The toolkit hands out negative ids to controls made without one. They differ from run to
        // run, so all are folded into wxID_ANY before the comparison.
        for (wxWindow* child : dialog->GetChildren())
            if (!child->IsTopLevel()) actual.push_back(child->GetId() < 0 ? wxID_ANY : child->GetId());
        EXPECT_EQ(actual, expected);
        // Every text of the template is on its control.
        size_t index = 0;
        for (const auto& c : built.dialog->controls) {
            if (c.kind == ControlKind::BlackFrame) continue;
            // The index moves on only for entries that have a window, which keeps it in step with
            // the children when a black frame is skipped.
            wxWindow* child = dialog->GetChildren()[index++];
            // Only these kinds are expected to carry the template's text as their label; the
            // others are left out of the comparison.
            if (c.kind == ControlKind::Label || c.kind == ControlKind::Button ||
                c.kind == ControlKind::CheckBox || c.kind == ControlKind::GroupBox) {
                EXPECT_EQ(child->GetLabel().utf8_string(), c.text);
            }
        }
        dialog->Destroy();
    }
}

// Kinds that may share their area with other controls. A pair with either of them in it is left
// out of the overlap check, so two group boxes lying over each other are not reported.
bool framesOthers(ControlKind kind) { return kind == ControlKind::GroupBox || kind == ControlKind::Picture; }

TEST(DialogBuilder, NothingOverlapsAndNoTextIsClipped) {
    for (const Built& built : everyDialog()) {
        SCOPED_TRACE(built.dialog->caption);
        wxDialog* dialog = built.make();
        const wxSize client = dialog->GetClientSize();
        std::vector<std::pair<const res::ControlTemplate*, wxWindow*>> controls;
        size_t index = 0;
        for (const auto& c : built.dialog->controls) {
            if (c.kind == ControlKind::BlackFrame) continue;
            // The pointer stays good after the loop because the reference is to the template's own
            // entry, not to a copy.
            controls.push_back({&c, dialog->GetChildren()[index++]});
        }
        for (auto [c, window] : controls) {
            const wxRect rect = window->GetRect();
            // Both rectangles are in the dialog's client coordinates, the client's starting at
            // 0,0, so a control that sticks out on any side fails.
            EXPECT_TRUE(wxRect(client).Contains(rect)) << c->id << " '" << c->text << "' leaves the window";
            if (c->kind == ControlKind::Button || c->kind == ControlKind::CheckBox ||
                c->kind == ControlKind::Label || c->kind == ControlKind::Edit ||
                c->kind == ControlKind::DropDown) {
                // The size the toolkit wants for the control with its present font and text. A
                // control smaller than that cuts its text off.
                const wxSize best = window->GetBestSize();
#ifdef __WXMSW__
                // Windows itself sizes the closed field of a drop-down list
                // from its font (the height given is the open list's), so it
                // cannot be cut off; wx's best height is only an estimate.
                const bool systemSized = c->kind == ControlKind::DropDown;
#else
                const bool systemSized = false;
#endif
                if (!systemSized) {
                    EXPECT_GE(rect.height, best.y) << c->id << " '" << c->text << "' is cut off at the bottom";
                }
                // Edit fields and drop-down lists are checked for height only. The width of number
                // fields is measured against their widest numbers in a test of its own.
                if (c->kind != ControlKind::Edit && c->kind != ControlKind::DropDown) {
                    EXPECT_GE(rect.width, best.x) << c->id << " '" << c->text << "' is cut off at the side";
                }
            }
        }
        // Starting j after i compares each pair once and never a control with itself: 4 controls
        // give 6 pairs.
        for (size_t i = 0; i < controls.size(); ++i)
            for (size_t j = i + 1; j < controls.size(); ++j) {
                if (framesOthers(controls[i].first->kind) || framesOthers(controls[j].first->kind)) continue;
                EXPECT_FALSE(controls[i].second->GetRect().Intersects(controls[j].second->GetRect()))
                    << "'" << controls[i].first->text << "' (" << controls[i].first->id << ") and '"
                    << controls[j].first->text << "' (" << controls[j].first->id << ")";
            }
        dialog->Destroy();
    }
}

TEST(DialogBuilder, NumberFieldsHoldTheirWidestNumbersWhole) {
    // "100" is one past the range of the typed fields and must show whole
    // for its message to make sense; the summary shows sides of 5 digits.
    const struct {
        const res::DialogTemplate* dialog;
        int id;
        const char* widest;
    } fields[] = {
        {&res::OPTIONS_DIALOG, res::IDC_OPT_QUALITY, "100"},
        {&res::OPTIONS_DIALOG, res::IDC_OPT_GAMMA, "100"},
        {&res::MAIN_DIALOG, res::IDC_QUALITY, "100"},
        {&res::MAIN_DIALOG, res::IDC_GAMMA, "100"},
        {&res::MAIN_DIALOG, res::IDC_SOURCE_WIDTH, "99999"},
        {&res::MAIN_DIALOG, res::IDC_DEST_BPP, "99999"},
    };
    for (const Built& built : everyDialog()) {
        wxDialog* dialog = built.make();
        for (const auto& f : fields) {
            // Each field is looked up only in the dialog it belongs to. The about box has none and
            // passes straight through.
            if (f.dialog != built.dialog) continue;
            SCOPED_TRACE(testing::Message() << built.dialog->caption << " " << f.id);
            // Null both when the id is missing and when it belongs to another kind of control, so
            // the assertion below catches either.
            auto* field = dynamic_cast<wxTextCtrl*>(dialog->FindWindow(f.id));
            ASSERT_NE(field, nullptr);
            // GetTextExtent gives the bare width of the digits in the field's font, and
            // GetSizeFromTextSize adds the borders and margins around them. The sum is the least
            // width that shows the number without scrolling.
            EXPECT_GE(field->GetSize().x, field->GetSizeFromTextSize(field->GetTextExtent(f.widest).x).x);
        }
        dialog->Destroy();
    }
}

TEST(DialogBuilder, EveryWindowFitsTheScreenWithItsTitleBar) {
    // Room for a window manager's title bar and frame, which a virtual
    // display without one does not show.
    constexpr int DECORATION = 40;
    for (const Built& built : everyDialog()) {
        SCOPED_TRACE(built.dialog->caption);
        wxDialog* dialog = built.make();
        // The client area leaves out task bars and panels, so it can be smaller than the display.
        const wxRect screen = wxDisplay(dialog).GetClientArea();
        const wxSize size = dialog->GetSize();
        std::printf("[          ] %s: %d x %d on %d x %d, %.0f display pixels a unit\n", built.dialog->caption,
                    size.x, size.y, screen.width, screen.height, dialog->GetContentScaleFactor());
        // A quarter of the allowance, 10 pixels, covers the side frames, while the height below
        // gets all 40. On a screen with 768 usable rows a dialog may be at most 728 high.
        EXPECT_LE(size.x + DECORATION / 4, screen.width);
        EXPECT_LE(size.y + DECORATION, screen.height);
        dialog->Destroy();
    }
}

TEST(DialogBuilder, ThePreviewAreasHoldAWholeScreenInsideTheirBoxes) {
    auto* window = new CMainDlg(nullptr);
    wxRect shown = window->FindWindow(res::IDC_SOURCE_PICTURE)->GetRect();
    // Keeps the control's top left corner but takes the size of a full 240 x 160 picture, so the
    // check holds for what is drawn there, whatever size the control itself has.
    shown.SetSize({240, 160});
    // The "Source" box is created right after its picture.
    wxRect group = window->FindWindow(res::IDC_SOURCE_PICTURE)->GetNextSibling()->GetRect();
    EXPECT_TRUE(group.Contains(shown)) << "a 240 x 160 picture leaves the Source box";
    // The same check for the other preview, which also relies on its box being the next window
    // created after the picture.
    shown = window->FindWindow(res::IDC_DEST_PICTURE)->GetRect();
    shown.SetSize({240, 160});
    group = window->FindWindow(res::IDC_DEST_PICTURE)->GetNextSibling()->GetRect();
    EXPECT_TRUE(group.Contains(shown)) << "a 240 x 160 picture leaves the Destination box";
    window->Destroy();
}

}  // namespace
}  // namespace picarta::ui
