#pragma once
// "About Picarta": name, version, copyright and a line about the project.

#include <wx/dialog.h>

namespace picarta::app {

class CAboutDlg : public wxDialog {
public:
    // No owner: the toolkit puts the box over the application's main window.
    explicit CAboutDlg(wxWindow* parent = nullptr);
};

// The about box, modal, over the application's main window: what the main
// window's About entry opens.
void showAboutBox();

}  // namespace picarta::app
