#pragma once
// Helpers for driving the windows in tests: answered prompts, modal loops
// run with a script, and user actions sent as the toolkit's own events.

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/toplevel.h>
#ifdef __WXMSW__
#include <wx/msw/wrapwin.h>
#endif

#include "dialog_templates.h"
#include "main_dlg.h"
#include "picture_list_view.h"
#include "screen_recorder.h"
#include "test_support.h"
#include "user_prompts.h"

namespace picarta::test {

// Answers the file dialogs from queues and records every message.
class FakePrompts : public ui::UserPrompts {
public:
    FakePrompts() { ui::setUserPrompts(this); }
    ~FakePrompts() override { ui::setUserPrompts(nullptr); }

    std::deque<std::vector<std::string>> openAnswers;  // empty vector: Cancel
    std::deque<std::optional<std::string>> saveAnswers;
    std::deque<bool> yesNoAnswers;
    std::vector<std::string> messages;
    std::vector<std::string> questions;
    std::vector<std::string> filters;
    // Runs inside each message box, before it returns.
    std::function<void(const std::string&)> onMessage;

    std::vector<std::string> chooseFilesToOpen(wxWindow*, const std::string& filter) override {
        filters.push_back(filter);
        if (openAnswers.empty()) return {};
        auto answer = openAnswers.front();
        openAnswers.pop_front();
        return answer;
    }
    std::optional<std::string> chooseFileToSave(wxWindow*, const std::string& filter) override {
        filters.push_back(filter);
        if (saveAnswers.empty()) return std::nullopt;
        auto answer = saveAnswers.front();
        saveAnswers.pop_front();
        return answer;
    }
    void showMessage(wxWindow*, const std::string& text) override {
        messages.push_back(text);
        if (onMessage) onMessage(text);
    }
    bool askYesNo(wxWindow*, const std::string& text) override {
        questions.push_back(text);
        if (yesNoAnswers.empty()) return false;
        const bool answer = yesNoAnswers.front();
        yesNoAnswers.pop_front();
        return answer;
    }
};

// Whether the tests run under Wine rather than on Windows itself: Wine's
// ntdll has a function of its own.
inline bool underWine() {
#ifdef __WXMSW__
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}

// Empty where simulated mouse and keyboard input reaches the program's
// windows; else why not, for a skipped test to print.
inline std::string simulatedInputMissing() {
    if (!underWine()) return {};
    return "under Wine on a virtual display without a window manager, input sent with SendInput "
           "(wxUIActionSimulator) does not reach the window: a click leaves the row unselected "
           "and a key typed into the focused field leaves it unchanged";
}

// Runs `probe` at every round of events the toolkit processes for `window`
// (each yield ends with one), while it lives. A short timer would serve on
// GTK, but Windows delivers timer messages at 10 ms at best, which a run of
// small pictures can beat.
class IdleProbe {
public:
    IdleProbe(wxWindow* window, std::function<void()> probe)
        : window_(window), probe_(std::move(probe)) {
        window_->Bind(wxEVT_IDLE, &IdleProbe::onIdle, this);
    }
    ~IdleProbe() { window_->Unbind(wxEVT_IDLE, &IdleProbe::onIdle, this); }
    IdleProbe(const IdleProbe&) = delete;
    IdleProbe& operator=(const IdleProbe&) = delete;

private:
    void onIdle(wxIdleEvent& event) {
        event.Skip();
        probe_();
    }
    wxWindow* window_;
    std::function<void()> probe_;
};

// Whether `dialog` is still up in its modal loop. EndModal hides the dialog at
// once, but on Windows IsModal() stays true until the loop has returned, and
// a second EndModal there would replace the result.
inline bool showsModally(const wxDialog& dialog) { return dialog.IsModal() && dialog.IsShown(); }

// Shows `dialog` modally and runs `script` inside its loop once it is up.
// The script must end the loop (or leave it to the dialog); a loop still
// running after some seconds is ended with -1 so that a fault cannot hang.
inline int runModal(wxDialog& dialog, std::function<void()> script) {
    dialog.CallAfter([script] { script(); });
    wxTimer guard;
    guard.Bind(wxEVT_TIMER, [&dialog](wxTimerEvent&) {
        if (showsModally(dialog)) dialog.EndModal(-1);
    });
    guard.StartOnce(int(test::timeLimit(std::chrono::seconds(10)).count()));
    return dialog.ShowModal();
}

// The open top-level window of type T, or nullptr.
template <class T>
T* findOpenWindow() {
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* typed = dynamic_cast<T*>(window); typed && typed->IsShown()) return typed;
    return nullptr;
}

template <class T>
T* control(wxWindow* parent, int id) {
    auto* found = dynamic_cast<T*>(parent->FindWindow(id));
    EXPECT_NE(found, nullptr) << "no control " << id;
    return found;
}

inline void click(wxWindow* parent, int id) {
    wxWindow* button = parent->FindWindow(id);
    ASSERT_NE(button, nullptr) << "no button " << id;
    wxCommandEvent event(wxEVT_BUTTON, id);
    event.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(event);
}

inline void choose(wxWindow* parent, int id, int index) {
    auto* list = control<wxChoice>(parent, id);
    list->SetSelection(index);
    wxCommandEvent event(wxEVT_CHOICE, id);
    event.SetEventObject(list);
    event.SetInt(index);
    list->GetEventHandler()->ProcessEvent(event);
}

// Typing: replaces the text as the user would, with the text event.
inline void type(wxWindow* parent, int id, const std::string& text) {
    control<wxTextCtrl>(parent, id)->SetValue(text);
}

inline std::string text(wxWindow* parent, int id) {
    return control<wxTextCtrl>(parent, id)->GetValue().utf8_string();
}

// A click on a check box: it toggles its own look, then tells the window.
inline void toggle(wxWindow* parent, int id) {
    auto* box = control<wxCheckBox>(parent, id);
    box->SetValue(!box->GetValue());
    wxCommandEvent event(wxEVT_CHECKBOX, id);
    event.SetEventObject(box);
    event.SetInt(box->GetValue());
    box->GetEventHandler()->ProcessEvent(event);
}

inline void pressEscape(wxWindow* window) {
    wxKeyEvent key(wxEVT_CHAR_HOOK);
    key.m_keyCode = WXK_ESCAPE;
    key.SetEventObject(window);
    window->GetEventHandler()->ProcessEvent(key);
}

// Runs the toolkit's events for about 200 ms, so that what is pending is
// painted.
inline void settle() {
    for (int i = 0; i < 10; ++i) {
        wxTheApp->Yield(true);
        wxMilliSleep(20);
    }
}

// A mouse click on row `row` of the main window's list: the selection moves,
// then the click arrives.
inline void clickRow(ui::CMainDlg* window, int row) {
    auto* list = control<wxListCtrl>(window, res::IDC_LIST);
    list->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                       wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    wxCommandEvent click(ui::EVT_PICTURE_LIST_CLICK, res::IDC_LIST);
    click.SetEventObject(list);
    click.SetInt(row);
    window->GetEventHandler()->ProcessEvent(click);
}

// A main window shown for the test and destroyed after it, with answered
// prompts and a scratch folder.
struct MainWindowFixture : ::testing::Test {
    FakePrompts prompts;
    ScratchDir dir;
    ui::CMainDlg* window = nullptr;

    void SetUp() override {
        window = new ui::CMainDlg(nullptr);
        wxTheApp->SetTopWindow(window);
        window->Show();
    }
    void TearDown() override {
        wxTheApp->SetTopWindow(nullptr);
        window->Destroy();
        wxTheApp->Yield(true);
    }
    void clickRow(int row) { test::clickRow(window, row); }
    // The six numbers of the summary box: source width, height and bits per
    // pixel, then the destination's.
    std::vector<std::string> summaryTexts() {
        std::vector<std::string> texts;
        for (int id : {res::IDC_SOURCE_WIDTH, res::IDC_SOURCE_HEIGHT, res::IDC_SOURCE_BPP,
                       res::IDC_DEST_WIDTH, res::IDC_DEST_HEIGHT, res::IDC_DEST_BPP})
            texts.push_back(text(window, id));
        return texts;
    }
    // The window as the display shows it, once what is pending is painted.
    // Painted whole first: under Wine without a window manager, controls
    // shown while no events ran may wait for a reason to paint.
    ScreenFrame shot() {
        window->Raise();
        window->Refresh();
        window->Update();
        settle();
        return grabScreen(window->GetScreenRect(), window->GetContentScaleFactor());
    }
    // Where `control` is in such a shot, in the toolkit's units.
    wxRect inShot(wxWindow* control) const {
        wxRect rect = control->GetScreenRect();
        rect.Offset(-window->GetScreenRect().GetPosition());
        return rect;
    }
};

}  // namespace picarta::test
