#pragma once
// The data exchange of the windows: validators that bind a member value to
// a control. TransferToWindow never counts as a user edit (no text event).

#include <cstdint>
#include <optional>
#include <string>

#include <wx/validate.h>

namespace picarta::ui {

// The standard reading messages.
std::string notAWholeNumberMessage();
std::string outOfRangeMessage(uint32_t low, uint32_t high);

// Reads field text as an unsigned decimal number: optional blanks around
// the digits, no sign. Nothing for any other text; a number past 32 bits
// reads as the largest value.
std::optional<uint32_t> parseUnsigned(const std::string& text);

// An unsigned field of a wxTextCtrl. Reading text that is no whole number
// shows the message and leaves the value alone; a number outside [low, high]
// is stored and then reported. Each failure puts the focus on the field and
// fails the reading. A read-only field is only written.
class UnsignedValidator : public wxValidator {
public:
    UnsignedValidator(uint32_t* value, uint32_t low = 0, uint32_t high = UINT32_MAX,
                      bool readOnly = false);
    UnsignedValidator(const UnsignedValidator&) = default;
    wxObject* Clone() const override { return new UnsignedValidator(*this); }
    bool Validate(wxWindow*) override { return true; }
    bool TransferToWindow() override;
    bool TransferFromWindow() override;

private:
    uint32_t* value_;
    uint32_t low_, high_;
    bool readOnly_;
};

// A check box bound to a 0/1 flag.
class FlagValidator : public wxValidator {
public:
    explicit FlagValidator(uint32_t* flag) : flag_(flag) {}
    FlagValidator(const FlagValidator&) = default;
    wxObject* Clone() const override { return new FlagValidator(*this); }
    bool Validate(wxWindow*) override { return true; }
    bool TransferToWindow() override;
    bool TransferFromWindow() override;

private:
    uint32_t* flag_;
};

// A read-only text shown in a control (the status line).
class TextOutValidator : public wxValidator {
public:
    explicit TextOutValidator(std::string* text) : text_(text) {}
    TextOutValidator(const TextOutValidator&) = default;
    wxObject* Clone() const override { return new TextOutValidator(*this); }
    bool Validate(wxWindow*) override { return true; }
    bool TransferToWindow() override;
    bool TransferFromWindow() override { return true; }

private:
    std::string* text_;
};

}  // namespace picarta::ui
