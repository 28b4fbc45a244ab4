// Takes screenshots of the program's windows: the main window with the given
// pictures dropped on it and the second one previewed (main-window.png), the
// options dialog and the about box. With --check it also takes the main
// window as it opens (main-window-start.png) and with its drop-down lists
// disabled (main-window-disabled.png), and checks the pixels of every
// main-window shot: the drop-down lists are not mostly black, a black frame
// around each picture area holds a whole screen's picture, and each column
// heading is shown whole.
// Usage: picarta_screenshots [--check] OUTPUT_FOLDER PICTURE... (on a
// display; scripts/screenshots.sh and scripts/build-windows.sh start a
// virtual one). Ends with status 1 when a capture or a check failed.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <wx/app.h>
#ifdef __WXMSW__
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#endif
#include <wx/image.h>
#include <wx/init.h>
#include <wx/listctrl.h>

#include "about_dlg.h"
#include "dialog_templates.h"
#include "main_dlg.h"
#include "options_dlg.h"
#include "picture_list_view.h"
#include "picture_settings.h"
#include "window_look.h"

namespace {

using picarta::res::IDC_DEST_PICTURE;
using picarta::res::IDC_LIST;
using picarta::res::IDC_RESIZE_ALG;
using picarta::res::IDC_RESIZE_TYPE;
using picarta::res::IDC_SOURCE_PICTURE;

// Keeps the toolkit's events running for at least half a second (20 rounds of 25 ms). No main loop
// runs in this program, so without it moves, shows and repaints would not have reached the X
// display when a picture is taken.
void settle() {
    for (int i = 0; i < 20; ++i) {
        wxTheApp->Yield(true);
        wxMilliSleep(25);
    }
}

// The window's client area, as the screen shows it once every pending paint
// has been done, saved as a PNG file: read through the system's screen
// device on Windows; on X11 the toolkit's screen device keeps showing what
// it read first, so ImageMagick's import reads the display.
bool capture(wxWindow& window, const std::string& path) {
    window.Raise();
    window.Refresh();
    window.Update();
    settle();
    const wxPoint origin = window.ClientToScreen(wxPoint(0, 0));
    const wxSize size = window.GetClientSize();
#ifdef __WXMSW__
    wxBitmap shot(size, 24);
    {
        wxScreenDC screen;
        wxMemoryDC memory(shot);
        memory.Blit(0, 0, size.x, size.y, &screen, origin.x, origin.y);
    }
    const bool saved = shot.SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG);
#else
    const std::string command = "import -window root -crop " + std::to_string(size.x) + "x" +
                                std::to_string(size.y) + "+" + std::to_string(origin.x) + "+" +
                                std::to_string(origin.y) + " +repage '" + path + "'";
    const bool saved = std::system(command.c_str()) == 0;
#endif
    if (!saved) std::fprintf(stderr, "%s: the screenshot could not be written\n", path.c_str());
    return saved;
}

// Where `control` of `window` is on a screenshot of the window's client area.
wxRect onShot(wxWindow& window, wxWindow& control) {
    wxRect rect = control.GetScreenRect();
    rect.Offset(-window.ClientToScreen(wxPoint(0, 0)));
    return rect;
}

class ShotChecks {
public:
    ShotChecks(picarta::ui::CMainDlg& window, const std::string& path)
        : window_(window), name_(path.substr(path.find_last_of("/\\") + 1)),
          shot_(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG) {
        expect(shot_.IsOk(), "can be read back");
    }

    bool passed() const { return passed_; }

    void dropDownsLookOrdinary() {
        for (auto [id, label] : {std::pair{IDC_RESIZE_TYPE, "Resize type:"},
                                 std::pair{IDC_RESIZE_ALG, "Resize Alg:"}}) {
            const wxRect list = onShot(window_, *window_.FindWindow(id));
            const double dark = picarta::test::darkShare(shot_, list);
            expect(dark < 0.5, "the \"" + std::string(label) + "\" list is " +
                                   std::to_string(int(dark * 100 + 0.5)) + "% black");
        }
    }

    // The picture is drawn from the control's top-left corner; its group
    // box is created right after it.
    void picturesAreFramed() {
        for (auto [id, area] : {std::pair{IDC_SOURCE_PICTURE, "Source"},
                                std::pair{IDC_DEST_PICTURE, "Destination"}}) {
            wxWindow* picture = window_.FindWindow(id);
            const wxPoint corner = onShot(window_, *picture).GetTopLeft();
            const auto frame = picarta::test::frameAround(
                shot_, corner, onShot(window_, *picture->GetNextSibling()));
            const bool holdsScreen = frame && frame->x < corner.x && frame->y < corner.y &&
                                     frame->GetRight() >= corner.x + picarta::SCREEN_WIDTH &&
                                     frame->GetBottom() >= corner.y + picarta::SCREEN_HEIGHT;
            expect(holdsScreen, std::string("the ") + area + " picture has a black frame " +
                                    (frame ? std::to_string(frame->width) + " x " +
                                                 std::to_string(frame->height) + " px around a " +
                                                 std::to_string(picarta::SCREEN_WIDTH) + " x " +
                                                 std::to_string(picarta::SCREEN_HEIGHT) + " picture"
                                           : std::string("(none found)")));
        }
    }

    // The headings sit above the first row, each column's left of the next.
    void headingsAreWhole() {
        auto* list = static_cast<wxListCtrl*>(window_.FindWindow(IDC_LIST));
        wxRect firstRow;
        const bool rowShown = list->GetItemCount() > 0 && list->GetItemRect(0, firstRow);
        expect(rowShown, "the list shows a row, below the headings");
        if (!rowShown) return;
        wxPoint origin =
            list->ClientToScreen(wxPoint(0, 0)) - window_.ClientToScreen(wxPoint(0, 0));
        for (int column = 0; column < list->GetColumnCount(); ++column) {
            wxListItem item;
            item.SetMask(wxLIST_MASK_TEXT);
            list->GetColumn(column, item);
            const int width = list->GetColumnWidth(column);
            // Off the separators drawn at a cell's sides.
            const wxRect cell(origin.x + 3, origin.y + 1, width - 6, firstRow.y - 2);
            const wxImage alone = picarta::test::renderedText(item.GetText(), list->GetFont());
            expect(picarta::test::showsSameInk(shot_, cell, alone),
                   "the heading \"" + item.GetText().utf8_string() + "\" is shown whole in " +
                       std::to_string(width) + " px");
            origin.x += width;
        }
    }

private:
    void expect(bool ok, const std::string& what) {
        std::printf("%s %s: %s\n", ok ? "ok" : "FAILED", name_.c_str(), what.c_str());
        passed_ = passed_ && ok;
    }

    picarta::ui::CMainDlg& window_;
    std::string name_;
    wxImage shot_;
    bool passed_ = true;
};

class ShotApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

}  // namespace

int main(int argc, char** argv) {
    const bool check = argc > 1 && std::strcmp(argv[1], "--check") == 0;
    const int first = check ? 2 : 1;
    if (argc <= first) {
        std::fprintf(stderr, "usage: %s [--check] OUTPUT_FOLDER PICTURE...\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[first];
    std::vector<std::string> pictures(argv + first + 1, argv + argc);
    wxApp::SetInstance(new ShotApp);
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
        if (check) {
            const std::string start = folder + "/main-window-start.png";
            ok = capture(*window, start) && ok;
            ShotChecks checks(*window, start);
            checks.dropDownsLookOrdinary();
            checks.picturesAreFramed();
            ok = checks.passed() && ok;
        }
        window->dropFiles(pictures);
        auto* list = static_cast<picarta::ui::PictureListView*>(window->FindWindow(IDC_LIST));
        if (list->GetItemCount() > 1) {
            list->SetItemState(1, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                               wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
            wxCommandEvent click(picarta::ui::EVT_PICTURE_LIST_CLICK, IDC_LIST);
            click.SetInt(1);
            window->GetEventHandler()->ProcessEvent(click);
        }
        const std::string main = folder + "/main-window.png";
        ok = capture(*window, main) && ok;
        if (check) {
            ShotChecks checks(*window, main);
            checks.dropDownsLookOrdinary();
            checks.picturesAreFramed();
            checks.headingsAreWhole();
            ok = checks.passed() && ok;

            // The window never disables them itself; a system may draw that
            // state differently all the same.
            for (int id : {IDC_RESIZE_TYPE, IDC_RESIZE_ALG}) window->FindWindow(id)->Disable();
            const std::string disabled = folder + "/main-window-disabled.png";
            ok = capture(*window, disabled) && ok;
            ShotChecks disabledChecks(*window, disabled);
            disabledChecks.dropDownsLookOrdinary();
            ok = disabledChecks.passed() && ok;
            for (int id : {IDC_RESIZE_TYPE, IDC_RESIZE_ALG}) window->FindWindow(id)->Enable();
        }

        picarta::ui::COptionsDlg options(window);
        options.setSettings(window->newPictureDefaults());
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
    settle();
    wxEntryCleanup();
    return ok ? 0 : 1;
}
