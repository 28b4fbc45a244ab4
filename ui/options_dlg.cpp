/*
 * Runs a modal dialog that edits five member values. Validators tie the quality, gamma and
 * rotation controls directly to members, while the two choice lists have none and are copied by
 * hand in the event handlers. setSettings() has to come before the dialog is shown, because the
 * init handler copies the members into the controls. Edits reach the members while the dialog is
 * still open, so after a cancel settings() may differ from what was set.
 */
#include "options_dlg.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>

#include "dialog_builder.h"
#include "validators.h"

namespace picarta::ui {

using namespace res;

wxBEGIN_EVENT_TABLE(COptionsDlg, wxDialog)
    EVT_INIT_DIALOG(COptionsDlg::onInitDialog)
    EVT_CHOICE(IDC_OPT_RESIZE_TYPE, COptionsDlg::onResizeType)
    EVT_CHOICE(IDC_OPT_RESAMPLE, COptionsDlg::onResample)
    EVT_SPIN_UP(IDC_OPT_QUALITY_SPIN, COptionsDlg::onQualitySpin)
    EVT_SPIN_DOWN(IDC_OPT_QUALITY_SPIN, COptionsDlg::onQualitySpin)
    EVT_SPIN_UP(IDC_OPT_GAMMA_SPIN, COptionsDlg::onGammaSpin)
    EVT_SPIN_DOWN(IDC_OPT_GAMMA_SPIN, COptionsDlg::onGammaSpin)
    EVT_BUTTON(IDC_OPT_FACTORY, COptionsDlg::onFactorySettings)
    EVT_BUTTON(wxID_OK, COptionsDlg::onOk)
    EVT_BUTTON(wxID_CANCEL, COptionsDlg::onCancel)
    EVT_CLOSE(COptionsDlg::onClose)
wxEND_EVENT_TABLE()

COptionsDlg::COptionsDlg(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU) {
    buildDialog(this, OPTIONS_DIALOG);
    // The lookups go by id and have to follow buildDialog(), which puts the controls in place.
    resizeList_ = static_cast<wxChoice*>(FindWindow(IDC_OPT_RESIZE_TYPE));
    resampleList_ = static_cast<wxChoice*>(FindWindow(IDC_OPT_RESAMPLE));
    // Reading order is window order: quality field, check box, gamma field.
    FindWindow(IDC_OPT_QUALITY)->SetValidator(UnsignedValidator(&jpegQuality_, 1, 99));
    FindWindow(IDC_OPT_ROTATE)->SetValidator(FlagValidator(&rotate_));
    // These limits are repeated in onQualitySpin() and onGammaSpin(), so a change here has to be
    // made there too.
    FindWindow(IDC_OPT_GAMMA)->SetValidator(UnsignedValidator(&gammaStep_, 0, 99));
    SetEscapeId(wxID_CANCEL);
    CentreOnParent();
}

// Changes the members only; controls already on screen keep their old contents until they are
// written again, as onFactorySettings() does.
void COptionsDlg::setSettings(const PictureSettings& settings) {
    resizeType_ = settings.resizeType;
    resampleMethod_ = settings.resampleMethod;
    jpegQuality_ = settings.jpegQuality;
    gammaStep_ = settings.gammaStep;
    rotate_ = settings.rotate;
}

PictureSettings COptionsDlg::settings() const {
    return PictureSettings{ResizeType(resizeType_), ResampleMethod(resampleMethod_), jpegQuality_,
                           gammaStep_, rotate_};
}

bool COptionsDlg::TransferDataToWindow() { return wxDialog::TransferDataToWindow(); }

// The event is not skipped, so the base class does not do its own transfer and this handler has to
// make it.
void COptionsDlg::onInitDialog(wxInitDialogEvent&) {
    TransferDataToWindow();
    resizeList_->Clear();
    for (const char* label : RESIZE_LABELS_OPTIONS) resizeList_->Append(label);
    resampleList_->Clear();
    for (const char* label : RESAMPLE_LABELS_OPTIONS) resampleList_->Append(label);
    // The stored value serves directly as the list index, so the labels must stand in the order of
    // the enum values.
    resizeList_->SetSelection(resizeType_);
    resampleList_->SetSelection(resampleMethod_);
    FindWindow(wxID_OK)->SetFocus();
}

void COptionsDlg::onResizeType(wxCommandEvent&) { resizeType_ = resizeList_->GetSelection(); }

void COptionsDlg::onResample(wxCommandEvent&) { resampleMethod_ = resampleList_->GetSelection(); }

void COptionsDlg::stepField(int fieldId, uint32_t& value, uint32_t low, uint32_t high, int delta) {
    // A failing field shows its message; the step goes on with the values as
    // they stand, and the clamped value decides whether it may move at all.
    TransferDataFromWindow();
    // 64 bits keep a step below zero visible: value 0 with delta -1 gives -1 instead of wrapping
    // round to a huge number.
    const int64_t stepped = int64_t(value) + delta;
    if (stepped > int64_t(high)) {
        value = high;
        delta = 0;
    } else if (stepped < int64_t(low)) {
        value = low;
        delta = 0;
    }
    TransferDataToWindow();
    auto* field = static_cast<wxTextCtrl*>(FindWindow(fieldId));
    const std::optional<uint32_t> shown = parseUnsigned(field->GetValue().utf8_string());
    // Only the text moves here, and the member follows at the next reading. From 98 with limit 99,
    // up shows 99; a further up gives 100, is clamped to 99 and leaves the text alone.
    if (shown && delta != 0) field->ChangeValue(std::to_string(int64_t(*shown) + delta));
}

void COptionsDlg::onQualitySpin(wxSpinEvent& event) {
    stepField(IDC_OPT_QUALITY, jpegQuality_, 1, 99,
              event.GetEventType() == wxEVT_SPIN_UP ? +1 : -1);
}

void COptionsDlg::onGammaSpin(wxSpinEvent& event) {
    stepField(IDC_OPT_GAMMA, gammaStep_, 0, 99, event.GetEventType() == wxEVT_SPIN_UP ? +1 : -1);
}

void COptionsDlg::onFactorySettings(wxCommandEvent&) {
    setSettings(FACTORY_SETTINGS);
    // The lists have no validators, so TransferDataToWindow() alone would leave the old choices on
    // display.
    resizeList_->SetSelection(resizeType_);
    resampleList_->SetSelection(resampleMethod_);
    TransferDataToWindow();
}

void COptionsDlg::onOk(wxCommandEvent&) {
    // The failing validator has shown its message and taken the focus.
    if (TransferDataFromWindow()) EndModal(wxID_OK);
}

void COptionsDlg::onCancel(wxCommandEvent&) { EndModal(wxID_CANCEL); }

void COptionsDlg::onClose(wxCloseEvent&) { EndModal(wxID_CANCEL); }

}  // namespace picarta::ui
