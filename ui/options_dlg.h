/*
 * Declares a wxDialog whose members are the working copy of the settings, written by validators
 * and event handlers while the dialog runs.
 */
#pragma once
// "Default Jpeg Options": edits the settings new pictures get.

#include <cstdint>

#include <wx/dialog.h>

#include "picture_settings.h"

class wxChoice;
class wxSpinEvent;

namespace picarta::ui {

class COptionsDlg : public wxDialog {
public:
    explicit COptionsDlg(wxWindow* parent = nullptr);

    // The five values: store them before ShowModal, read them after OK.
    void setSettings(const PictureSettings& settings);
    PictureSettings settings() const;

    bool TransferDataToWindow() override;

private:
    void onInitDialog(wxInitDialogEvent& event);
    void onResizeType(wxCommandEvent& event);
    void onResample(wxCommandEvent& event);
    void onQualitySpin(wxSpinEvent& event);
    void onGammaSpin(wxSpinEvent& event);
    void onFactorySettings(wxCommandEvent& event);
    void onOk(wxCommandEvent& event);
    void onCancel(wxCommandEvent& event);
    void onClose(wxCloseEvent& event);
    void stepField(int fieldId, uint32_t& value, uint32_t low, uint32_t high, int delta);

    // Plain integers because they double as wxChoice indexes; settings() casts them back to the
    // enums.
    int32_t resizeType_ = RESIZE_FILL_CROP;
    int32_t resampleMethod_ = RESAMPLE_BILINEAR;
    // The validators hold pointers to this and the next two members, so their type has to stay
    // uint32_t.
    uint32_t jpegQuality_ = 85;
    uint32_t gammaStep_ = 0;
    uint32_t rotate_ = 1;
    // Child windows of the dialog, which destroys them; null until the constructor has built the
    // controls.
    wxChoice* resizeList_ = nullptr;
    wxChoice* resampleList_ = nullptr;

    wxDECLARE_EVENT_TABLE();
};

}  // namespace picarta::ui
