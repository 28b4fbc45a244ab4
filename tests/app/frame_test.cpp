/*
 * Checks the about box, the menu commands that open it and the main window's run from start-up to
 * closing. A modal dialog blocks the call that opens it, so a test starts a 20 ms timer first and
 * acts from its handler, which the dialog's own event loop runs. The handler notes what it sees in
 * local variables and closes the dialog; only then does the blocked call return and the test check
 * the notes.
 */
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/menu.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#ifdef __WXMSW__
#include <windows.h>
#endif

#include "about_dlg.h"
#include "dialog_templates.h"
#include "gui_test_support.h"
#include "main_dlg.h"
#include "picture_fixtures.h"
#include "start_up.h"
#include "test_support.h"

namespace picarta::app {
namespace {

using namespace res;

// Opens whatever `open` opens and reports whether an about box came up,
// closing it with `close`.
bool opensAboutBox(const std::function<void()>& open,
                   const std::function<void(CAboutDlg&)>& close = [](CAboutDlg& about) {
                       test::click(&about, wxID_OK);
                   }) {
    bool seen = false;
    wxTimer watch;
    watch.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        // A box that is found but not yet modal has no loop to end, so it is left for a later
        // tick.
        if (auto* about = test::findOpenWindow<CAboutDlg>(); about && about->IsModal()) {
            // Stopped before closing, so that events handled during the close cannot start it a
            // second time.
            watch.Stop();
            seen = true;
            close(*about);
        }
    });
    watch.Start(20);
    wxStopWatch clock;
    // Returns only when the box is closed, or at once if none opens; `seen` then stays false.
    open();
    return seen;
}

TEST(AboutBox, ShowsNameVersionCopyrightAndTheProjectLine) {
    CAboutDlg about;
    EXPECT_EQ(about.GetTitle(), "About Picarta");
    std::vector<std::string> labels;
    // Children are listed in the order of their creation, which the indices below rely on; the
    // cast passes over the button.
    for (wxWindow* child : about.GetChildren())
        if (auto* label = dynamic_cast<wxStaticText*>(child)) labels.push_back(label->GetLabel().utf8_string());
    ASSERT_EQ(labels.size(), 3u);
    EXPECT_EQ(labels[0], "Picarta V 1.1");
    EXPECT_NE(labels[1].find("Copyright"), std::string::npos);
    EXPECT_FALSE(labels[2].empty());
    auto* ok = dynamic_cast<wxButton*>(about.FindWindow(wxID_OK));
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->GetLabel(), "OK");
    EXPECT_EQ(about.GetDefaultItem(), ok);
}

TEST(AboutBox, OkEscapeAndTheCloseBoxAllCloseIt) {
    const std::function<void(CAboutDlg&)> ways[] = {
        [](CAboutDlg& about) { test::click(&about, wxID_OK); },
        [](CAboutDlg& about) { test::pressEscape(&about); },
        [](CAboutDlg& about) { about.Close(); },
    };
    // The watch has stopped by the time it closes the box, so the call returns only if that way
    // really works.
    for (const auto& close : ways) EXPECT_TRUE(opensAboutBox([] { showAboutBox(); }, close));
    EXPECT_EQ(test::findOpenWindow<CAboutDlg>(), nullptr);
}

TEST(MainWindowFrame, TheAboutEntryOpensTheBoxAndLeavesTheListAlone) {
    test::FakePrompts prompts;
    test::ScratchDir dir;
    auto* window = new ui::CMainDlg(nullptr, showAboutBox);
    wxTheApp->SetTopWindow(window);
    window->Show();
    test::writeJpegFixture(dir.file("a.jpg"), 64, 48);
    // One row in the list lets the end of the test show that opening the box changed nothing.
    window->dropFiles({dir.file("a.jpg")});

#ifndef __WXMSW__
    // No window menu to extend here: the entry is in the context menu.
    ASSERT_NE(window->contextMenu(), nullptr);
    const wxMenuItem* entry = window->contextMenu()->FindItem(IDM_ABOUTBOX);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->GetItemLabel(), "&About Picarta...");
    EXPECT_TRUE(opensAboutBox([&] {
        wxCommandEvent choose(wxEVT_MENU, IDM_ABOUTBOX);
        window->GetEventHandler()->ProcessEvent(choose);
    }));
#else
    // The window menu ends with a separator and the About entry, command 16.
    HMENU systemMenu = ::GetSystemMenu(HWND(window->GetHWND()), FALSE);
    ASSERT_NE(systemMenu, nullptr);
    const int count = ::GetMenuItemCount(systemMenu);
    ASSERT_GE(count, 2);
    EXPECT_EQ(::GetMenuItemID(systemMenu, count - 1), UINT(IDM_ABOUTBOX));
    wchar_t label[64] = {};
    ::GetMenuStringW(systemMenu, count - 1, label, 64, MF_BYPOSITION);
    EXPECT_EQ(wxString(label), "&About Picarta...");
    MENUITEMINFOW separator = {};
    separator.cbSize = sizeof separator;
    separator.fMask = MIIM_FTYPE;
    ASSERT_TRUE(::GetMenuItemInfoW(systemMenu, count - 2, TRUE, &separator));
    EXPECT_TRUE(separator.fType & MFT_SEPARATOR);
#endif
    // The low four bits belong to the system and are dropped: 31 is 0x1F and becomes 0x10, the
    // About command, while 15 becomes 0 and 32 is already the next command, 0x20.
    for (int id : {16, 31}) EXPECT_TRUE(opensAboutBox([&] { window->onWindowMenuCommand(id); })) << id;
    for (int id : {15, 32}) {
        bool seen = opensAboutBox([&] {
            window->onWindowMenuCommand(id);
            // Gives a box that opened late the chance to show up before the watch ends.
            wxTheApp->Yield(true);
        });
        EXPECT_FALSE(seen) << id;
    }
    EXPECT_EQ(window->pictureList().rowCount(), 1);
    EXPECT_EQ(window->newPictureDefaults(), FACTORY_SETTINGS);
    EXPECT_FALSE(window->GetIcons().IsEmpty());
    wxTheApp->SetTopWindow(nullptr);
    window->Destroy();
}

TEST(Application, RunsTheMainWindowModallyAndEndsWithIt) {
    // Each start begins with an empty list and the factory defaults.
    test::ScratchDir dir;
    test::writeJpegFixture(dir.file("a.jpg"), 64, 48);
    // The first run leaves a picture in its list, so the second would show a list that outlived
    // its window.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        // No row count is -1, so a script that never ran cannot pass for an empty list.
        int rowsAtStart = -1;
        PictureSettings defaultsAtStart{};
        bool closed = false;
        wxTimer script;
        script.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            auto* window = test::findOpenWindow<ui::CMainDlg>();
            if (!window || !window->IsModal()) return;
            script.Stop();
            rowsAtStart = window->pictureList().rowCount();
            defaultsAtStart = window->newPictureDefaults();
            window->dropFiles({dir.file("a.jpg")});
            // Escape and the close box both end the program, asking nothing.
            if (run == 0) test::pressEscape(window);
            else window->Close();
            // Noted right after the close, so that an ending by the guard of runStartUp does not
            // count.
            closed = !test::showsModally(*window);
        });
        script.Start(20);
        EXPECT_FALSE(test::runStartUp({}, 5000)) << "no message loop may follow";
        EXPECT_TRUE(closed);
        EXPECT_EQ(rowsAtStart, 0);
        EXPECT_EQ(defaultsAtStart, FACTORY_SETTINGS);
        wxTheApp->Yield(true);
        EXPECT_EQ(test::findOpenWindow<ui::CMainDlg>(), nullptr);
    }
}

}  // namespace
}  // namespace picarta::app
