#pragma once
// The application's start-up run inside a test program.

#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/timer.h>

#include "gui_test_support.h"
#include "main_app.h"
#include "main_dlg.h"

namespace picarta::test {

// Runs CMainApp::OnInit with `startPictures` as the program's entry does and
// returns its result. A timer of the caller's must close the main window; one
// still open after `limitMs` is ended, so that a fault cannot hang the test.
// The test program's application object stays the running one (a new
// application object makes itself the instance).
inline bool runStartUp(const std::vector<std::string>& startPictures, int limitMs) {
    wxTimer guard;
    guard.Bind(wxEVT_TIMER, [](wxTimerEvent&) {
        if (auto* window = findOpenWindow<ui::CMainDlg>(); window && window->IsModal())
            window->EndModal(-1);
    });
    guard.StartOnce(limitMs);
    wxAppConsole* running = wxApp::GetInstance();
    bool result = false;
    {
        app::CMainApp app;
        wxApp::SetInstance(running);
        app.setStartPictures(startPictures);
        result = app.OnInit();
    }
    wxApp::SetInstance(running);
    return result;
}

}  // namespace picarta::test
