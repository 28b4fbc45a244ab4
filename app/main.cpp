// The program's entry: creates the one application object and runs its
// initialisation, which shows the main window until it closes.
#include <wx/init.h>

#include "main_app.h"

#ifdef __WXMSW__
wxIMPLEMENT_APP(picarta::app::CMainApp);
#else
// The toolkit's own entry would end with a failure status, because the
// initialisation returns false to say that no message loop follows; a
// closed main window is the normal end of the program.
wxIMPLEMENT_APP_NO_MAIN(picarta::app::CMainApp);

int main(int argc, char** argv) {
    if (!wxEntryStart(argc, argv)) return 1;
    wxTheApp->CallOnInit();
    wxEntryCleanup();
    return 0;
}
#endif
