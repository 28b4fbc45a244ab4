/*
 * Moves values between members and controls and turns field text into numbers. The dialog's
 * transfer calls reach these methods, which work through the pointer given at construction; a
 * false result from a reading tells the dialog that the transfer failed.
 */
#include "validators.h"

#include <wx/checkbox.h>
#include <wx/textctrl.h>

#include "user_prompts.h"

namespace picarta::ui {

std::string notAWholeNumberMessage() { return "Please enter a whole number of zero or more."; }

std::string outOfRangeMessage(uint32_t low, uint32_t high) {
    return "Please enter a number between " + std::to_string(low) + " and " +
           std::to_string(high) + ".";
}

// Blanks are trimmed at both ends only, so " 42 " reads as 42 while "4 2", "-1" and an empty field
// give nothing.
std::optional<uint32_t> parseUnsigned(const std::string& text) {
    size_t begin = text.find_first_not_of(' ');
    if (begin == std::string::npos) return std::nullopt;
    size_t end = text.find_last_not_of(' ') + 1;
    uint64_t value = 0;
    for (size_t i = begin; i < end; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + uint64_t(c - '0');
        // Holding the value one past the maximum keeps long digit strings from overflowing 64
        // bits, yet still marks them as too large.
        if (value > UINT32_MAX) value = UINT32_MAX + uint64_t(1);
    }
    return value > UINT32_MAX ? UINT32_MAX : uint32_t(value);
}

UnsignedValidator::UnsignedValidator(uint32_t* value, uint32_t low, uint32_t high, bool readOnly)
    : value_(value), low_(low), high_(high), readOnly_(readOnly) {}

bool UnsignedValidator::TransferToWindow() {
    auto* field = static_cast<wxTextCtrl*>(GetWindow());
    field->ChangeValue(std::to_string(*value_));
    return true;
}

bool UnsignedValidator::TransferFromWindow() {
    if (readOnly_) return true;
    auto* field = static_cast<wxTextCtrl*>(GetWindow());
    const std::optional<uint32_t> number = parseUnsigned(field->GetValue().utf8_string());
    std::string message;
    if (!number) {
        message = notAWholeNumberMessage();
    } else {
        *value_ = *number;
        // The number is stored before this test, so a caller that carries on after a failure, such
        // as a spin step, works from what was typed.
        if (*number < low_ || *number > high_) message = outOfRangeMessage(low_, high_);
    }
    if (message.empty()) return true;
    userPrompts().showMessage(field->GetParent(), message);
    // The focus moves after the message box has closed, so the user lands in the field to correct.
    field->SetFocus();
    return false;
}

bool FlagValidator::TransferToWindow() {
    static_cast<wxCheckBox*>(GetWindow())->SetValue(*flag_ != 0);
    return true;
}

bool FlagValidator::TransferFromWindow() {
    *flag_ = static_cast<wxCheckBox*>(GetWindow())->GetValue() ? 1 : 0;
    return true;
}

bool TextOutValidator::TransferToWindow() {
    static_cast<wxTextCtrl*>(GetWindow())->ChangeValue(wxString::FromUTF8(*text_));
    return true;
}

}  // namespace picarta::ui
