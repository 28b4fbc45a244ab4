/*
 * Two layers keep a field to the characters 0 to 9: a key filter that stops a wrong character
 * before it is entered, and a text handler that puts the earlier text back after any other change.
 * The handler relies on one remembered string, refreshed on focus, key and mouse-button events and
 * after each accepted change.
 */
#include "digits_only.h"

#include <algorithm>
#include <memory>

#include <wx/textctrl.h>
#include <wx/utils.h>

namespace picarta::ui {

namespace {

// Empty text passes, so the field can be cleared.
bool digitsOnly(const wxString& text) {
    for (wxUniChar c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

void acceptDigitsOnly(wxTextCtrl* field) {
    field->Bind(wxEVT_CHAR, [](wxKeyEvent& event) {
        const int key = event.GetKeyCode();
        const bool printable = key >= 32 && key < WXK_DELETE;
        // Shortcuts such as Ctrl+C must get through. Shift counts as a modifier too, so a capital
        // letter passes here and is undone by the text handler.
        if (printable && !(key >= '0' && key <= '9') && !event.HasAnyModifiers()) {
            wxBell();
            return;
        }
        event.Skip();
    });
    // The text before the user's next change: taken whenever a change may
    // begin, since the program writes the field without a text event.
    auto before = std::make_shared<wxString>(field->GetValue());
    auto remember = [field, before](auto& event) {
        *before = field->GetValue();
        event.Skip();
    };
    field->Bind(wxEVT_SET_FOCUS, [remember](wxFocusEvent& event) { remember(event); });
    field->Bind(wxEVT_KEY_DOWN, [remember](wxKeyEvent& event) { remember(event); });
    for (auto type : {wxEVT_LEFT_DOWN, wxEVT_MIDDLE_DOWN, wxEVT_RIGHT_DOWN})
        field->Bind(type, [remember](wxMouseEvent& event) { remember(event); });
    field->Bind(wxEVT_TEXT, [field, before](wxCommandEvent& event) {
        if (digitsOnly(field->GetValue())) {
            *before = field->GetValue();
            event.Skip();
            return;
        }
        const long at = field->GetInsertionPoint();
        // Pasting "ab" after the 12 of 1234 gives length 6 and caret 4: moved is 6 - 4 = 2, and
        // the caret returns to 2.
        const long moved = field->GetLastPosition() - long(before->length());
        // ChangeValue sends no text event, so this handler does not call itself.
        field->ChangeValue(*before);
        field->SetInsertionPoint(std::clamp(at - moved, 0L, field->GetLastPosition()));
        wxBell();
    });
}

}  // namespace picarta::ui
