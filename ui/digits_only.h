#pragma once
// A field that takes digits only, as a Windows number field does: a key
// that would put anything else in it is refused with a beep, and so is any
// other change that would (a paste, a drop, an input method's text), which
// leaves the field as it was and reaches no handler.

class wxTextCtrl;

namespace picarta::ui {

void acceptDigitsOnly(wxTextCtrl* field);

}  // namespace picarta::ui
