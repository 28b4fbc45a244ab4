// Takes the README's screenshots: the main window with the given pictures
// dropped on it and the second one previewed, and the options dialog.
// Usage: picarta_screenshots OUTPUT_FOLDER PICTURE... (under an X display;
// scripts/screenshots.sh starts one). Captures with ImageMagick's import.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/listctrl.h>

#include "about_dlg.h"
#include "dialog_templates.h"
#include "main_dlg.h"
#include "options_dlg.h"
#include "picture_list_view.h"

namespace {

// Keeps the toolkit's events running for at least half a second (20 rounds of 25 ms). No main loop
// runs in this program, so without it moves, shows and repaints would not have reached the X
// display when a picture is taken.
void settle() {
    for (int i = 0; i < 20; ++i) {
        wxTheApp->Yield(true);
        wxMilliSleep(25);
    }
}

bool capture(wxWindow& window, const std::string& path) {
    window.Raise();
    window.Refresh();
    window.Update();
    settle();
    // Read after settle(), when the move and raise have taken effect. import cuts this rectangle
    // out of the root window, so the window must be on top; a 600 by 400 window at the origin
    // gives the crop "600x400+0+0".
    const wxRect rect = window.GetScreenRect();
    const std::string command = "import -window root -crop " + std::to_string(rect.width) + "x" +
                                std::to_string(rect.height) + "+" + std::to_string(rect.x) + "+" +
                                std::to_string(rect.y) + " +repage '" + path + "'";
    return std::system(command.c_str()) == 0;
}

class ShotApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER PICTURE...\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    std::vector<std::string> pictures(argv + 2, argv + argc);
    wxApp::SetInstance(new ShotApp);
    // The toolkit gets to see the program name alone, so it does not try to parse the folder and
    // pictures as its own options.
    int fakeArgc = 1;
    if (!wxEntryStart(fakeArgc, argv) || !wxTheApp->CallOnInit()) return 1;
    wxInitAllImageHandlers();
    bool ok = true;
    {
        auto* window = new picarta::ui::CMainDlg(nullptr);
        wxTheApp->SetTopWindow(window);
        window->Move(0, 0);
        window->Show();
        settle();
        window->dropFiles(pictures);
        auto* list = static_cast<picarta::ui::PictureListView*>(window->FindWindow(picarta::res::IDC_LIST));
        if (list->GetItemCount() > 1) {
            list->SetItemState(1, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                               wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
            // The click is sent by hand so that the window reacts as to a user's; row 1 is the
            // second picture.
            wxCommandEvent click(picarta::ui::EVT_PICTURE_LIST_CLICK, picarta::res::IDC_LIST);
            click.SetInt(1);
            window->GetEventHandler()->ProcessEvent(click);
        }
        ok = capture(*window, folder + "/main-window.png") && ok;

        picarta::ui::COptionsDlg options(window);
        options.setSettings(window->newPictureDefaults());
        // Queued before ShowModal() blocks, this runs inside the dialog's own loop, and its
        // EndModal() is what lets ShowModal() return.
        options.CallAfter([&] {
            options.Move(0, 0);
            ok = capture(options, folder + "/options-dialog.png") && ok;
            options.EndModal(wxID_CANCEL);
        });
        options.ShowModal();

        picarta::app::CAboutDlg about(window);
        about.CallAfter([&] {
            about.Move(0, 0);
            ok = capture(about, folder + "/about-box.png") && ok;
            about.EndModal(wxID_OK);
        });
        about.ShowModal();
        window->Destroy();
    }
    // Destroy() puts the deletion off until events run, so they must run once more before the
    // toolkit is shut down.
    settle();
    wxEntryCleanup();
    return ok ? 0 : 1;
}
