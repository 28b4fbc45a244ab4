#include "main_app.h"

#include <wx/image.h>

#include "main_dlg.h"

namespace picarta::app {

bool CMainApp::OnInit() {
    // The icon files are decoded by the toolkit's image handlers. Themed
    // controls come from the manifest on Windows and from GTK itself here.
    wxInitAllImageHandlers();
    // wxApp::OnInit would parse the command line, which the program ignores.
    auto* window = new ui::CMainDlg(nullptr);
    SetTopWindow(window);
    window->ShowModal();
    window->Destroy();
    SetTopWindow(nullptr);
    return false;
}

}  // namespace picarta::app
