/*
 * Fills a modal dialog from its resource first, because the OK button must exist before FindWindow
 * can give it the focus.
 */
#include "about_dlg.h"

#include "dialog_builder.h"

namespace picarta::app {

CAboutDlg::CAboutDlg(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU) {
    ui::buildDialog(this, res::ABOUT_DIALOG);
    FindWindow(wxID_OK)->SetFocus();
    CentreOnParent();
}

void showAboutBox() {
    CAboutDlg about;
    about.ShowModal();
}

}  // namespace picarta::app
