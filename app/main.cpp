// The program's entry: reads the command line, creates the one application
// object and runs its initialisation, which shows the main window until it
// closes.
//
// The toolkit's own entry would end with a failure status, because the
// initialisation returns false to say that no message loop follows; a
// closed main window is the normal end of the program, on every system.
#include <wx/init.h>

#ifdef __WXMSW__
#include <wx/msw/init.h>
#endif

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "main_app.h"
#include "start_arguments.h"

wxIMPLEMENT_APP_NO_MAIN(picarta::app::CMainApp);

namespace {

using picarta::app::StartRequest;

// The arguments the toolkit left after taking its own (GTK's --display and
// the like), without the program's name.
std::vector<std::string> argumentsLeftByToolkit() {
    std::vector<std::string> args;
    for (int i = 1; i < wxTheApp->argc; ++i) args.push_back(wxTheApp->argv[i].utf8_string());
    return args;
}

#ifdef __WXMSW__
// A program with a window has no console of its own: --help and --version
// write to the one it was started from, unless its output goes elsewhere.
void useStartingConsole() {
    HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    if (out != nullptr && out != INVALID_HANDLE_VALUE) return;
    if (!::AttachConsole(ATTACH_PARENT_PROCESS)) return;
    std::freopen("CONOUT$", "w", stdout);
    std::freopen("CONOUT$", "w", stderr);
}
#endif

int answer(const StartRequest& request) {
#ifdef __WXMSW__
    useStartingConsole();
#endif
    return picarta::app::answerStartRequest(request, PICARTA_VERSION, stdout, stderr);
}

}  // namespace

int main(int argc, char** argv) {
#ifdef __WXMSW__
    // The instance handle is what the icons and the dialog resources are
    // loaded from; the toolkit reads the arguments in UTF-16 itself.
    (void)argc;
    (void)argv;
    if (!wxEntryStart(::GetModuleHandleW(nullptr))) return 1;
#else
    // --help and --version need no display, so they are answered before the
    // toolkit starts; anything else waits until it has taken its options.
    const StartRequest first = picarta::app::parseStartArguments(
        std::vector<std::string>(argv + 1, argv + argc));
    if (first.action == StartRequest::Action::ShowHelp ||
        first.action == StartRequest::Action::ShowVersion)
        return answer(first);
    if (!wxEntryStart(argc, argv))
        return first.action == StartRequest::Action::UsageError ? answer(first) : 1;
#endif
    const StartRequest request = picarta::app::parseStartArguments(argumentsLeftByToolkit());
    if (request.action != StartRequest::Action::OpenWindow) {
        const int status = answer(request);
        wxEntryCleanup();
        return status;
    }
    std::vector<std::string> pictures;
    for (const std::string& path : request.pictures)
        pictures.push_back(picarta::app::fullPathOf(path));
    static_cast<picarta::app::CMainApp*>(wxTheApp)->setStartPictures(std::move(pictures));
    wxTheApp->CallOnInit();
    wxEntryCleanup();
    return 0;
}
