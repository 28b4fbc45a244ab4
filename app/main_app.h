#pragma once
// The application: runs the main window modally and ends with it.

#include <wx/app.h>

namespace picarta::app {

class CMainApp : public wxApp {
public:
    // Shows the main window and returns false once it has closed, so that
    // no message loop follows and the program ends.
    bool OnInit() override;
};

}  // namespace picarta::app
