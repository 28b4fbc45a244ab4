#pragma once
// "About Picarta": name, version, copyright and a line about the project.

#include <wx/dialog.h>

namespace picarta::app {

class CAboutDlg : public wxDialog {
public:
    // No owner: the toolkit puts the box over the application's main window.
    explicit CAboutDlg(wxWindow* parent = nullptr);
};

}  // namespace picarta::app
