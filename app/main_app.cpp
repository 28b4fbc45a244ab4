#include "main_app.h"

#include <wx/image.h>

#include "about_dlg.h"
#include "main_dlg.h"

namespace picarta::app {

bool CMainApp::OnInit() {
    // The icon files are decoded by the toolkit's image handlers. Themed
    // controls come from the manifest on Windows and from GTK itself here.
    wxInitAllImageHandlers();
    // wxApp::OnInit would parse the command line; main() has read it.
    auto* window = new ui::CMainDlg(nullptr, showAboutBox);
    SetTopWindow(window);
    // Added from inside the window's modal loop, as a click on its add
    // button would, so that the window paints while they are read.
    if (!startPictures_.empty()) {
        window->CallAfter([window, paths = startPictures_] {
            if (window->IsModal()) window->addChosenFiles(paths);
        });
    }
    window->ShowModal();
    window->Destroy();
    SetTopWindow(nullptr);
    return false;
}

}  // namespace picarta::app
