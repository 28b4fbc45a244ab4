// The program's entry: creates the one application object and runs its
// initialisation, which shows the main window until it closes.
//
// The toolkit's own entry would end with a failure status, because the
// initialisation returns false to say that no message loop follows; a
// closed main window is the normal end of the program, on every system.
#include <wx/init.h>

#ifdef __WXMSW__
#include <wx/msw/init.h>
#endif

#include "main_app.h"

wxIMPLEMENT_APP_NO_MAIN(picarta::app::CMainApp);

int main(int argc, char** argv) {
#ifdef __WXMSW__
    // The program ignores its arguments; the instance handle is what the
    // icons and the dialog resources are loaded from.
    (void)argc;
    (void)argv;
    if (!wxEntryStart(::GetModuleHandleW(nullptr))) return 1;
#else
    if (!wxEntryStart(argc, argv)) return 1;
#endif
    wxTheApp->CallOnInit();
    wxEntryCleanup();
    return 0;
}
