/*
 * Drives a live main window through its own controls and compares what the controls show with what
 * the picture list holds. A typical test writes small picture files, queues their paths as the
 * answer of the open dialog, presses Add, then clicks a row and edits the panel. The prompts
 * object is shared state within a test: answers go in before the click that uses them, and filters
 * and messages gather there for later checks. Some tests read pixels from a screen capture or send
 * simulated mouse and key input, and skip themselves where the desktop does not allow it.
 */
#include "main_dlg.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/settings.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include "dialog_templates.h"
#include "gui_test_support.h"
#include "options_dlg.h"
#include "picture_area.h"
#include "picture_fixtures.h"
#include "picture_list_view.h"
#include "screen_recorder.h"
#include "test_support.h"
#include "validators.h"

namespace picarta::ui {
namespace {

using namespace res;

// Takes the expected text from the window's own formatter, so most status checks do not depend on
// the wording. The first test below pins the literal text for a count of 0.
std::string ready(int count) { return readyStatusText(count); }

struct MainWindowTest : test::MainWindowFixture {
    // The file really exists on disk when the path comes back, because adding and previewing read
    // it. The same name used twice in one test would write over the earlier file.
    std::string jpeg(const std::string& name, int width, int height, int seed = 0) {
        const std::string path = dir.file(name);
        test::writeJpegFixture(path, width, height, 90, seed);
        return path;
    }
    // Three sizes with different outcomes: 320 x 240 must be processed, 240 x 160 is listed as
    // "OK!", and 200 x 300 is portrait and gets rotate 1. Tests rely on this order, so changing a
    // size or a position changes their expected rows.
    std::vector<std::string> threeJpegs() {
        return {jpeg("a.jpg", 320, 240, 1), jpeg("b.jpg", 240, 160, 2), jpeg("c.jpg", 200, 300, 3)};
    }
    // The answer is queued before the click because the click itself opens the dialog and takes
    // it. The callers read the list straight after this returns, so the whole batch has to be done
    // by then. An empty vector plays a cancelled dialog.
    void addThroughDialog(const std::vector<std::string>& paths) {
        prompts.openAnswers.push_back(paths);
        test::click(window, IDC_ADD);
    }
    std::string caption() { return test::control<wxButton>(window, IDC_ADD)->GetLabel().utf8_string(); }
    // A reference to the window's own list, so each call reads the present state and not a copy
    // taken earlier.
    const PictureList& list() { return window->pictureList(); }
    // Returned by value, but wxBitmap copies share their data. A copy kept from before an action
    // can therefore be compared with IsSameAs afterwards.
    wxBitmap sourceShown() { return test::control<PictureArea>(window, IDC_SOURCE_PICTURE)->GetBitmap(); }
    wxBitmap destShown() { return test::control<PictureArea>(window, IDC_DEST_PICTURE)->GetBitmap(); }
};

TEST_F(MainWindowTest, OpensWithTheStartValues) {
    EXPECT_EQ(window->GetTitle(), "Picarta V1.1");
    EXPECT_EQ(test::text(window, IDC_STATUS), "Ready.   0 pictures processed");
    EXPECT_EQ(summaryTexts(), std::vector<std::string>(6, "0"));
    EXPECT_EQ(test::text(window, IDC_QUALITY), "0");
    EXPECT_EQ(test::text(window, IDC_GAMMA), "0");
    EXPECT_FALSE(test::control<wxCheckBox>(window, IDC_ROTATE)->GetValue());
    // Before a picture is shown the lists have no selection at all, which differs from showing
    // entry 0.
    EXPECT_EQ(test::control<wxChoice>(window, IDC_RESIZE_TYPE)->GetSelection(), wxNOT_FOUND);
    EXPECT_EQ(test::control<wxChoice>(window, IDC_RESIZE_ALG)->GetSelection(), wxNOT_FOUND);
    EXPECT_EQ(test::control<wxChoice>(window, IDC_RESIZE_TYPE)->GetString(2), "Resize, keep AR & crop");
    // The zeros in the panel are not the defaults: pictures added now would already get the
    // factory settings.
    EXPECT_EQ(window->newPictureDefaults(), FACTORY_SETTINGS);
    auto* listView = test::control<wxListCtrl>(window, IDC_LIST);
    ASSERT_EQ(listView->GetColumnCount(), 6);
    const char* headings[] = {"File name", "Size", "Width", "Height", "Format", "Status"};
    for (int i = 0; i < 6; ++i) {
        // GetColumn fills in just the parts named by the mask, so the text has to be asked for
        // before the call.
        wxListItem column;
        column.SetMask(wxLIST_MASK_TEXT);
        listView->GetColumn(i, column);
        EXPECT_EQ(column.GetText(), headings[i]);
    }
    // The Up and Down buttons show the triangles, not their text.
    for (int id : {IDC_UP, IDC_DOWN}) {
        auto* button = test::control<wxButton>(window, id);
        EXPECT_TRUE(button->GetBitmap().IsOk()) << id;
        EXPECT_TRUE(button->HasFlag(wxBU_NOTEXT)) << id;
    }
}

TEST_F(MainWindowTest, TheColumnsHoldTheirTextsAndTheFileNameTakesTheRest) {
    auto* listView = test::control<PictureListView>(window, IDC_LIST);
    // What a column of the Windows layout is here: the list is 450 dialog
    // units wide there, at 1.5 pixels each.
    const double scale = listView->GetSize().x / (450 * 1.5);
    // Every list leaves some pixels around a text (the generic one 10, the
    // native one 12).
    constexpr int LEAST_MARGIN = 12;
    // The factor above turns a Windows width into one for this list: a list 675 pixels wide gives
    // 1, so Size needs 60 pixels, and one 1350 wide gives 2, so it needs 120. The longest texts
    // are the widest values expected in each column; File name has none, as a path has no fixed
    // length.
    const struct {
        const char* heading;
        int windowsWidth;
        std::vector<std::string> longest;
    } columns[] = {
        {"File name", 310, {}},
        {"Size", 60, {"999999999", "1073741824"}},
        {"Width", 50, {"65535", "99999"}},
        {"Height", 50, {"65535", "99999"}},
        {"Format", 50, {"unknown", "wmf", "bmp", "jpg"}},
        {"Status", 70, {"Process it", "OK!"}},
    };
    int total = 0;
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(columns[i].heading);
        const int width = listView->GetColumnWidth(i);
        total += width;
        EXPECT_GE(width, listView->GetTextExtent(columns[i].heading).x + LEAST_MARGIN);
        for (const std::string& text : columns[i].longest)
            EXPECT_GE(width, listView->GetTextExtent(text).x + LEAST_MARGIN) << text;
        // The extra pixel forgives rounding down. At a factor of 1.25 a Windows width of 50
        // becomes 62.5, cut to 62, and a column of 61 still passes.
        EXPECT_GE(width + 1, int(columns[i].windowsWidth * scale));
    }
    // All of the list's width is used, less the scroll bar's.
    EXPECT_EQ(total + wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, listView), listView->GetClientSize().x);
    // The Windows widths add up to 590 of 675 pixels. The 85 left over, less the scroll bar, go to
    // the file name, so its column must be wider than its scaled share and not just equal to it.
    EXPECT_GT(listView->GetColumnWidth(0), int(310 * scale));
}

TEST_F(MainWindowTest, LabelsStandOnTheBaselineOfTheirControls) {
    // Numbers of digits that end flat on the baseline: 1212 x 212 at 1 bit
    // per pixel, quality 12, gamma 1.
    const std::string mono = dir.file("mono.bmp");
    test::writeBmp1Fixture(mono, 1212, 212);
    addThroughDialog({mono});
    clickRow(0);
    test::type(window, IDC_QUALITY, "12");
    test::type(window, IDC_GAMMA, "1");
    ASSERT_EQ(test::text(window, IDC_SOURCE_BPP), "1");
    // Taken after the fields are filled, since the baselines are measured on the digits
    // themselves. A capture made earlier would show other text.
    const test::ScreenFrame shot = this->shot();
    if (shot.empty()) GTEST_SKIP() << "the screen cannot be read here";
    // Looks through the window's direct children for a static text with exactly this label,
    // because labels are found by their text here and not by an id. Returns null when there is
    // none, which the loop below asserts on.
    auto labelCalled = [&](const char* text) -> wxWindow* {
        for (wxWindow* child : window->GetChildren())
            if (dynamic_cast<wxStaticText*>(child) && child->GetLabel() == text) return child;
        return nullptr;
    };
    // Each label and the control it names.
    const struct {
        const char* label;
        int control;
    } pairs[] = {
        {"Width:", IDC_SOURCE_WIDTH},       {"Height:", IDC_SOURCE_HEIGHT},
        {"Bpp:", IDC_SOURCE_BPP},           {"Resize type:", IDC_RESIZE_TYPE},
        {"Resize Alg:", IDC_RESIZE_ALG},    {"Jpeg quality:", IDC_QUALITY},
        {"Gamma:", IDC_GAMMA},
    };
    for (const auto& p : pairs) {
        SCOPED_TRACE(p.label);
        wxWindow* label = labelCalled(p.label);
        ASSERT_NE(label, nullptr);
        wxWindow* control = window->FindWindow(p.control);
        // Inside the control's frame, left of a drop-down's arrow.
        wxRect text = inShot(control).Deflate(3);
        // For a control 90 pixels wide inside the frame, the first 60 are measured; an arrow at
        // the right would otherwise count as part of the text.
        text.width = text.width * 2 / 3;
        const double labelBaseline = shot.textBaseline(inShot(label));
        const double controlBaseline = shot.textBaseline(text);
        // Checked before the comparison, because two negative results would lie close together and
        // pass as equal baselines.
        ASSERT_GE(labelBaseline, 0);
        ASSERT_GE(controlBaseline, 0);
        EXPECT_NEAR(labelBaseline, controlBaseline, 1.0);
    }
}

TEST_F(MainWindowTest, ThePicturesSitInFramesThatHoldThemFromTheTopLeftCorner) {
    // One picture larger than the area and one much smaller, so both a filled area and a mostly
    // empty one are measured.
    addThroughDialog({jpeg("photo.jpg", 640, 480, 1), jpeg("tiny.jpg", 16, 16, 2)});
    // A picture area is the screen's size in pixels, whatever the font.
    for (int id : {IDC_SOURCE_PICTURE, IDC_DEST_PICTURE})
        EXPECT_EQ(window->FindWindow(id)->GetSize(), wxSize(240, 160)) << id;
    // Where the template puts the frame's corner against the picture's:
    // 2 dialog units, scaled as the whole layout.
    const wxSize templateMargin = window->ConvertDialogToPixels(wxSize(2, 2));
    for (int row : {0, 1}) {
        SCOPED_TRACE(row == 0 ? "640 x 480" : "16 x 16");
        clickRow(row);
        const test::ScreenFrame shot = this->shot();
        if (shot.empty()) GTEST_SKIP() << "the screen cannot be read here";
        for (int id : {IDC_SOURCE_PICTURE, IDC_DEST_PICTURE}) {
            SCOPED_TRACE(id);
            auto* area = test::control<PictureArea>(window, id);
            const wxRect rect = inShot(area);
            // The black frame: the first black pixel out from each side's middle.
            auto black = [&](int x, int y) { return shot.luminance(x, y) < 60; };
            // Walks outward from the first pixel outside the area and returns the number of pixels
            // between area and frame. With the area starting at x = 100 the walk starts at 99; a
            // black pixel at 97 is found at step 2, leaving 98 and 99 between. It gives up after
            // 39 steps with -1.
            auto marginTo = [&](int x, int y, int dx, int dy) {
                for (int m = 1; m < 40; ++m)
                    if (black(x + dx * m, y + dy * m)) return m;
                return -1;
            };
            const int midX = rect.x + rect.width / 2, midY = rect.y + rect.height / 2;
            const int left = marginTo(rect.x - 1, midY, -1, 0);
            const int right = marginTo(rect.GetRight() + 1, midY, 1, 0);
            const int top = marginTo(midX, rect.y - 1, 0, -1);
            const int bottom = marginTo(midX, rect.GetBottom() + 1, 0, 1);
            // Checking left and top is enough to catch a missing frame on the other sides too:
            // with a left margin of 1 or more, a right margin of -1 is at least 2 away and fails
            // the comparison below.
            ASSERT_GT(left, 0);
            ASSERT_GT(top, 0);
            // The same margin on opposite sides, no wider than the template's.
            EXPECT_NEAR(left, right, 1);
            EXPECT_NEAR(top, bottom, 1);
            EXPECT_LE(left, templateMargin.x + 1);
            EXPECT_LE(top, templateMargin.y + 1);
            // The picture from the area's top-left corner, one for one.
            const wxImage shown = area->GetBitmap().ConvertToImage();
            ASSERT_TRUE(shown.IsOk());
            // The first and the last pixel of the bitmap. A shift would show at both, while
            // scaling could leave the first one right and move the last. The tolerance of 2 per
            // colour channel allows for small differences in the capture.
            for (wxPoint at : {wxPoint(0, 0), wxPoint(shown.GetWidth() - 1, shown.GetHeight() - 1)}) {
                const uint8_t* pixel = shot.pixel(rect.x + at.x, rect.y + at.y);
                EXPECT_NEAR(pixel[0], shown.GetRed(at.x, at.y), 2) << at.x << ", " << at.y;
                EXPECT_NEAR(pixel[1], shown.GetGreen(at.x, at.y), 2) << at.x << ", " << at.y;
                EXPECT_NEAR(pixel[2], shown.GetBlue(at.x, at.y), 2) << at.x << ", " << at.y;
            }
        }
    }
}

TEST_F(MainWindowTest, AddedRowsAreListedWithTheirSixTexts) {
    const auto paths = threeJpegs();
    addThroughDialog(paths);
    // Each file dialog leaves its filter here, so one entry also proves that one dialog was
    // opened.
    ASSERT_EQ(prompts.filters, std::vector<std::string>{OPEN_FILTER});
    ASSERT_EQ(list().rowCount(), 3);
    auto* listView = test::control<wxListCtrl>(window, IDC_LIST);
    EXPECT_EQ(listView->GetItemCount(), 3);
    EXPECT_EQ(listView->GetItemText(1, 0), paths[1]);
    EXPECT_EQ(listView->GetItemText(1, 2), "240");
    EXPECT_EQ(listView->GetItemText(1, 4), "jpg");
    // 240 x 160 is the size of the picture areas, and this row needs no work; row 0 with 320 x 240
    // does.
    EXPECT_EQ(listView->GetItemText(1, 5), "OK!");
    EXPECT_EQ(listView->GetItemText(0, 5), "Process it");
    // The last picture added becomes the current row. Tests that edit straight after adding
    // therefore work on row 2 without a click.
    EXPECT_EQ(list().currentRow(), 2);
    EXPECT_EQ(caption(), "Add files...");
    EXPECT_EQ(test::text(window, IDC_STATUS), ready(3));
    EXPECT_FALSE(window->busy());
}

TEST_F(MainWindowTest, TheAddCaptionFollowsTheClickedRow) {
    addThroughDialog(threeJpegs());
    // The caption is "Add files..." on the last row and "Insert files..." on an earlier one. Row 2
    // comes up twice, so the caption has to change in both directions more than once.
    const struct {
        int row;
        const char* caption;
    } clicks[] = {{1, "Insert files..."}, {2, "Add files..."}, {0, "Insert files..."}, {2, "Add files..."}};
    for (const auto& c : clicks) {
        clickRow(c.row);
        EXPECT_EQ(list().currentRow(), c.row);
        EXPECT_EQ(caption(), c.caption) << "row " << c.row;
    }
}

TEST_F(MainWindowTest, AMouseClickOnARowPreviewsItAndTheKeyboardOnlyMovesTheAddMode) {
    if (const std::string why = test::simulatedInputMissing(); !why.empty()) GTEST_SKIP() << why;
    addThroughDialog(threeJpegs());
    auto* listView = test::control<wxListCtrl>(window, IDC_LIST);
    // The simulated click goes to whatever lies under the pointer on the screen, so the window is
    // brought to the front and given time to appear there first.
    window->Raise();
    wxTheApp->Yield(true);
    wxRect rowRect;
    ASSERT_TRUE(listView->GetItemRect(0, rowRect));
    wxUIActionSimulator mouse;
    // The row's rectangle is in the list's own coordinates while the simulator wants screen
    // coordinates. The point lies 20 pixels in from the row's left edge and halfway down it, well
    // inside the row.
    mouse.MouseMove(listView->ClientToScreen(rowRect.GetPosition() + wxPoint(20, rowRect.height / 2)));
    mouse.MouseClick();
    // Real input arrives through the event queue some time later. This waits up to 50 x 10 ms,
    // about half a second, and leaves as soon as the row changes, which it must, since row 2 is
    // current after adding.
    for (int i = 0; i < 50 && list().currentRow() != 0; ++i) {
        wxMilliSleep(10);
        wxTheApp->Yield(true);
    }
    // The loop can end as soon as the row has changed, so one more round lets events still waiting
    // be handled before the caption and the panel are read.
    wxTheApp->Yield(true);
    EXPECT_EQ(list().currentRow(), 0);
    EXPECT_EQ(caption(), "Insert files...");
    EXPECT_EQ(test::text(window, IDC_SOURCE_WIDTH), "320");

    // A selection moved without a click: the add mode follows, the panel not.
    listView->SetItemState(2, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                           wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    wxTheApp->Yield(true);
    EXPECT_EQ(list().currentRow(), 2);
    EXPECT_EQ(caption(), "Add files...");
    EXPECT_EQ(test::text(window, IDC_SOURCE_WIDTH), "320");
}

TEST_F(MainWindowTest, EnterInTheListPressesTheDefaultButton) {
    if (const std::string why = test::simulatedInputMissing(); !why.empty()) GTEST_SKIP() << why;
    addThroughDialog(threeJpegs());
    auto* listView = test::control<wxListCtrl>(window, IDC_LIST);
    clickRow(0);
    ASSERT_EQ(caption(), "Insert files...");
    window->Raise();
    listView->SetFocus();
    wxTheApp->Yield(true);
    // The generic list control keeps the focus in a child window of its own, so focus on a
    // descendant counts as focus on the list.
    ASSERT_TRUE(wxWindow::FindFocus() == listView || listView->IsDescendant(wxWindow::FindFocus()));
    // The open dialog's answer: one more picture, inserted after row 0.
    const std::string more = jpeg("more.jpg", 64, 64, 4);
    // Queued before the key press, as the dialog takes its answer when the key's event is handled
    // inside the loop below.
    prompts.openAnswers.push_back({more});
    wxUIActionSimulator keyboard;
    keyboard.Char(WXK_RETURN);
    for (int i = 0; i < 50 && list().rowCount() < 4; ++i) {
        wxMilliSleep(10);
        wxTheApp->Yield(true);
    }
    // The first filter comes from adding the three pictures, the second from Enter. Exactly two
    // means the key pressed the button once, not twice.
    EXPECT_EQ(prompts.filters, (std::vector<std::string>{OPEN_FILTER, OPEN_FILTER}));
    ASSERT_EQ(list().rowCount(), 4);
    EXPECT_EQ(list().row(1).path, more);
}

TEST_F(MainWindowTest, RemoveUpAndDownOnAnEmptyListChangeNothing) {
    // With no row to take them, typed values must neither fail nor bring up a message.
    test::type(window, IDC_QUALITY, "50");
    test::type(window, IDC_GAMMA, "7");
    for (int id : {IDC_UP, IDC_DOWN, IDC_REMOVE}) test::click(window, id);
    EXPECT_EQ(list().rowCount(), 0);
    EXPECT_EQ(list().currentRow(), -1);
    EXPECT_EQ(test::text(window, IDC_STATUS), ready(0));
    EXPECT_EQ(caption(), "Add files...");
    EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(MainWindowTest, ClearListKeepsThePreview) {
    addThroughDialog(threeJpegs());
    clickRow(0);
    const auto numbers = summaryTexts();
    ASSERT_EQ(numbers[0], "320");
    // Moves away and back, so the numbers compared after clearing come from a preview made anew
    // and not from the first one.
    clickRow(1);
    clickRow(0);
    test::click(window, IDC_CLEAR);
    EXPECT_EQ(list().rowCount(), 0);
    EXPECT_EQ(test::text(window, IDC_STATUS), "All items removed");
    EXPECT_EQ(caption(), "Add files...");
    EXPECT_EQ(summaryTexts(), numbers);
    EXPECT_TRUE(sourceShown().IsOk());
    EXPECT_TRUE(destShown().IsOk());
}

TEST_F(MainWindowTest, RemoveMovesUpDownAndTheDeleteKey) {
    const auto paths = threeJpegs();
    addThroughDialog(paths);
    clickRow(0);
    // The current row travels with the picture. After Down it is row 1, so the Up below moves the
    // same picture back to row 0 and Remove then takes that one.
    test::click(window, IDC_DOWN);
    EXPECT_EQ(list().row(1).path, paths[0]);
    EXPECT_EQ(list().currentRow(), 1);
    test::click(window, IDC_UP);
    EXPECT_EQ(list().row(0).path, paths[0]);
    test::click(window, IDC_REMOVE);
    EXPECT_EQ(list().rowCount(), 2);
    // b.jpg moves up from row 1 into the place of the removed picture.
    EXPECT_EQ(list().row(0).path, paths[1]);
    EXPECT_EQ(test::text(window, IDC_STATUS), ready(2));

    auto* listView = test::control<wxListCtrl>(window, IDC_LIST);
    // The list's own key event is handed straight to its handler, so this part needs neither focus
    // nor simulated input and runs on every desktop.
    wxListEvent key(wxEVT_LIST_KEY_DOWN, IDC_LIST);
    key.m_code = WXK_DELETE;
    key.SetEventObject(listView);
    listView->GetEventHandler()->ProcessEvent(key);
    EXPECT_EQ(list().rowCount(), 1);
}

TEST_F(MainWindowTest, QualityAndGammaEditsAreClampedIntoTheRow) {
    addThroughDialog(threeJpegs());
    clickRow(1);
    // The row gets 150 clamped to 99, while the field keeps what was typed. Rewriting the field
    // during an edit would get in the way of typing.
    test::type(window, IDC_QUALITY, "150");
    EXPECT_EQ(list().row(1).settings.jpegQuality, 99u);
    EXPECT_EQ(test::text(window, IDC_QUALITY), "150");
    // The lower bound of the quality is 1, so 0 becomes 1 in the row.
    test::type(window, IDC_QUALITY, "0");
    EXPECT_EQ(list().row(1).settings.jpegQuality, 1u);
    // Gamma differs from quality: the clamped 99 is also written back into the field.
    test::type(window, IDC_GAMMA, "150");
    EXPECT_EQ(list().row(1).settings.gammaStep, 99u);
    EXPECT_EQ(test::text(window, IDC_GAMMA), "99");
    // Not a number: a message, and the earlier value goes on.
    test::type(window, IDC_GAMMA, "abc");
    EXPECT_EQ(prompts.messages, std::vector<std::string>{notAWholeNumberMessage()});
    EXPECT_EQ(list().row(1).settings.gammaStep, 99u);
    // Row 0 still has the settings a new 320 x 240 picture gets, which shows that the edits went
    // to the current row alone.
    EXPECT_EQ(list().row(0).settings, settingsForNewPicture(FACTORY_SETTINGS, 320, 240));
}

TEST_F(MainWindowTest, TheQualityFieldTakesDigitsOnly) {
    if (const std::string why = test::simulatedInputMissing(); !why.empty()) GTEST_SKIP() << why;
    addThroughDialog(threeJpegs());
    auto* field = test::control<wxTextCtrl>(window, IDC_QUALITY);
    window->Raise();
    field->SetFocus();
    // With everything selected the first digit typed replaces the 85; otherwise the keys would add
    // to it.
    field->SelectAll();
    wxTheApp->Yield(true);
    wxUIActionSimulator keyboard;
    keyboard.Text("4x-2");
    // Waits the full 200 ms with no early exit: refused keys leave no change to wait for, and one
    // wrongly accepted late should still be seen.
    for (int i = 0; i < 20; ++i) {
        wxMilliSleep(10);
        wxTheApp->Yield(true);
    }
    EXPECT_EQ(field->GetValue(), "42");
    // No row was clicked, so the edit belongs to row 2, the last one added.
    EXPECT_EQ(list().row(2).settings.jpegQuality, 42u);
    // GTK replaces a selection in two steps, through an empty field: that
    // passing state is not the user's and asks for no message.
    EXPECT_TRUE(prompts.messages.empty()) << prompts.messages.front();
}

TEST_F(MainWindowTest, TheQualityFieldRefusesEveryChangeThatIsNotDigits) {
    addThroughDialog(threeJpegs());
    clickRow(1);
    auto* field = test::control<wxTextCtrl>(window, IDC_QUALITY);
    ASSERT_EQ(field->GetValue(), "85");
    // Changes that come without a key the field could refuse: a paste, a
    // drop, an input method's text.
    const struct {
        const char* name;
        std::function<void()> change;
        const char* shown;
        uint32_t quality;
    } cases[] = {
        {"a letter after the digits", [&] { field->SetInsertionPointEnd(); field->WriteText("x"); }, "85", 85},
        {"a minus sign before them", [&] { field->SetInsertionPoint(0); field->WriteText("-"); }, "85", 85},
        {"letters and digits for all of it", [&] { field->SetValue("4a2"); }, "85", 85},
        {"a digit", [&] { field->SetInsertionPointEnd(); field->WriteText("7"); }, "857", 99},
        {"digits for all of it", [&] { field->SetValue("42"); }, "42", 42},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts again from 85, in the field and in the row. A mixed text is refused as
        // a whole: "4a2" leaves 85 and is not filtered down to 42. Digits alone are taken even
        // beyond the range, so 857 stays in the field while the row gets 99.
        test::type(window, IDC_QUALITY, "85");
        c.change();
        EXPECT_EQ(field->GetValue(), c.shown);
        EXPECT_EQ(list().row(1).settings.jpegQuality, c.quality);
        EXPECT_TRUE(prompts.messages.empty()) << prompts.messages.front();
    }
}

TEST_F(MainWindowTest, RotateFlipsTheRowAndTheBoxShowsTheRow) {
    // The last picture is portrait: rotate 1, but nothing has shown it yet.
    addThroughDialog(threeJpegs());
    ASSERT_EQ(list().row(2).settings.rotate, 1u);
    ASSERT_FALSE(test::control<wxCheckBox>(window, IDC_ROTATE)->GetValue());
    // The click flips the value stored in the row and does not copy the box. The row held 1 and
    // the unset box becomes ticked by the click; copying it would store 1 again. The flip gives 0,
    // and the preview then sets the box to match the row.
    test::toggle(window, IDC_ROTATE);
    EXPECT_EQ(list().row(2).settings.rotate, 0u);
    EXPECT_FALSE(test::control<wxCheckBox>(window, IDC_ROTATE)->GetValue());
    test::toggle(window, IDC_ROTATE);
    EXPECT_EQ(list().row(2).settings.rotate, 1u);
    EXPECT_TRUE(test::control<wxCheckBox>(window, IDC_ROTATE)->GetValue());
    // Three numbers for the source, then three for the result: width, height and bits per pixel.
    // The portrait 200 x 300 picture ends up as 240 x 160.
    EXPECT_EQ(summaryTexts(), (std::vector<std::string>{"200", "300", "24", "240", "160", "24"}));
}

TEST_F(MainWindowTest, ThePanelSettingsGoToTheCurrentRowAndPreview) {
    addThroughDialog(threeJpegs());
    clickRow(0);
    test::choose(window, IDC_RESIZE_TYPE, RESIZE_FIT);
    EXPECT_EQ(list().row(0).settings.resizeType, RESIZE_FIT);
    // At 160 high the plain 4:3 ratio would give a width of 213, but the expected value is 224. Do
    // not put the quotient here.
    EXPECT_EQ(summaryTexts(), (std::vector<std::string>{"320", "240", "24", "224", "160", "24"}));
    test::choose(window, IDC_RESIZE_ALG, RESAMPLE_BICUBIC);
    EXPECT_EQ(list().row(0).settings.resampleMethod, RESAMPLE_BICUBIC);
    // The panel shows the settings of the row on view.
    clickRow(1);
    EXPECT_EQ(test::control<wxChoice>(window, IDC_RESIZE_TYPE)->GetSelection(), RESIZE_FILL_CROP);
    EXPECT_EQ(test::text(window, IDC_QUALITY), "85");
    clickRow(0);
    EXPECT_EQ(test::control<wxChoice>(window, IDC_RESIZE_TYPE)->GetSelection(), RESIZE_FIT);
    EXPECT_EQ(test::control<wxChoice>(window, IDC_RESIZE_ALG)->GetSelection(), RESAMPLE_BICUBIC);
}

TEST_F(MainWindowTest, PreviewShowsBothPicturesAndAQualityChangeLeavesThem) {
    const std::string photo = jpeg("photo.jpg", 640, 480);
    addThroughDialog({photo});
    clickRow(0);
    EXPECT_EQ(summaryTexts(), (std::vector<std::string>{"640", "480", "24", "240", "160", "24"}));
    EXPECT_EQ(sourceShown().GetSize(), wxSize(240, 160));
    EXPECT_EQ(destShown().GetSize(), wxSize(240, 160));
    EXPECT_EQ(test::text(window, IDC_STATUS), ready(1));
    // Copies held across the edit. IsSameAs compares the shared data and not the pixels, so even
    // an identical picture drawn anew would fail the checks below.
    const wxBitmap source = sourceShown(), destination = destShown();
    test::type(window, IDC_QUALITY, "20");
    EXPECT_EQ(list().row(0).settings.jpegQuality, 20u);
    EXPECT_TRUE(sourceShown().IsSameAs(source));
    EXPECT_TRUE(destShown().IsSameAs(destination));
}

TEST_F(MainWindowTest, PreviewOfADeletedFileEmptiesBothAreas) {
    const std::string photo = jpeg("photo.jpg", 320, 240);
    addThroughDialog({photo, jpeg("other.jpg", 100, 100)});
    clickRow(0);
    ASSERT_TRUE(sourceShown().IsOk());
    // The row stays in the list; just the file behind it goes away.
    std::filesystem::remove(photo);
    // Clicking the current row again reads the file once more. Since that fails, the earlier
    // picture must go and the numbers return to zero, without a message.
    clickRow(0);
    EXPECT_EQ(summaryTexts(), std::vector<std::string>(6, "0"));
    EXPECT_FALSE(sourceShown().IsOk());
    EXPECT_FALSE(destShown().IsOk());
    EXPECT_EQ(test::text(window, IDC_STATUS), ready(2));
    EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(MainWindowTest, CancelledOpenDialogAddsNothingAndADropStillWorks) {
    // An empty answer is what a cancelled dialog gives.
    addThroughDialog({});
    EXPECT_EQ(list().rowCount(), 0);
    EXPECT_FALSE(window->busy());
    EXPECT_EQ(test::text(window, IDC_STATUS), ready(0));
    // A drop is ignored while the window is busy, so this would add nothing if the cancelled
    // dialog had left that state on.
    window->dropFiles({jpeg("dropped.jpg", 64, 48)});
    EXPECT_EQ(list().rowCount(), 1);
    EXPECT_EQ(test::text(window, IDC_STATUS), ready(1));
    EXPECT_FALSE(window->busy());
}

TEST_F(MainWindowTest, EverySelectedFileIsTakenHoweverLongTheSelection) {
    // The old toolkit's 10000-character buffer dropped such a selection.
    const std::string base = dir.file(std::string(200, 'x')) + "/" + std::string(200, 'y');
    // Two nested folders of 200 characters each make the paths long while each single name stays
    // within the usual 255-character limit of file systems.
    std::filesystem::create_directories(base);
    std::vector<std::string> paths;
    size_t characters = 0;
    for (int i = 0; i < 25; ++i) {
        paths.push_back(base + "/" + std::string(40, char('a' + i % 26)) + std::to_string(i) + ".jpg");
        test::writeJpegFixture(paths.back(), 16, 16);
        // One more for the separator after each path. Even without the temporary folder in front,
        // a path and its separator take at least 448 characters, and 25 of them 11200.
        characters += paths.back().size() + 1;
    }
    // Guards the premise: with shorter paths the test would pass without trying a long selection.
    ASSERT_GT(characters, 10000u);
    addThroughDialog(paths);
    EXPECT_EQ(list().rowCount(), 25);
}

TEST_F(MainWindowTest, GatedHandlersWaitWhileUngatedOnesActInsideABatch) {
    const auto paths = threeJpegs();
    const std::string extra = jpeg("extra.jpg", 64, 64);
    // The callback notes down what it sees and the test checks it afterwards, because a failed
    // ASSERT inside the callback would leave the callback and not the test.
    struct Seen {
        bool ran = false;
        bool busy = false;
        int rows = 0;
        int optionsOpened = 0;
        std::string firstSummary;
        uint32_t qualityOfRow0 = 0;
    } seen;
    // Runs from inside the batch's event processing once a row is there.
    std::optional<test::IdleProbe> inside;
    inside.emplace(window, [&] {
        // The probe may be called many times, also before the first row exists and after the
        // batch. It acts once, at a moment when the window is busy and has a row.
        if (seen.ran || !window->busy() || list().rowCount() < 1) return;
        // Set before any click, since handling the clicks may run events and call this again.
        seen.ran = true;
        seen.busy = window->busy();
        wxTimer closer;  // ends an options dialog should one open after all
        closer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (auto* options = test::findOpenWindow<COptionsDlg>()) {
                ++seen.optionsOpened;
                options->EndModal(wxID_CANCEL);
            }
        });
        closer.StartOnce(500);
        // These six must do nothing during a batch, and neither must the drop that follows. An
        // options dialog that opened here would hold up the batch until the timer closes it.
        for (int id : {IDC_REMOVE, IDC_CLEAR, IDC_UP, IDC_DOWN, IDC_JPEG_OPTIONS, IDC_BUILD})
            test::click(window, id);
        window->dropFiles({extra});
        seen.rows = list().rowCount();
        // Had Clear or Remove emptied the list, reading row 0 would go out of range. Returning
        // leaves the notes empty and the checks below report the failure.
        if (seen.rows == 0) return;
        clickRow(0);
        seen.firstSummary = test::text(window, IDC_SOURCE_WIDTH);
        test::type(window, IDC_QUALITY, "42");
        seen.qualityOfRow0 = list().row(0).settings.jpegQuality;
    });
    addThroughDialog(paths);
    // Takes the probe away once the batch is over, so no later event runs it while the results are
    // checked.
    inside.reset();

    ASSERT_TRUE(seen.ran) << "no event ran during the batch";
    EXPECT_TRUE(seen.busy);
    EXPECT_EQ(seen.optionsOpened, 0);
    EXPECT_EQ(prompts.filters, std::vector<std::string>{OPEN_FILTER});  // no save dialog
    EXPECT_EQ(seen.firstSummary, "320");
    EXPECT_EQ(seen.qualityOfRow0, 42u);
    // Nothing removed, cleared or dropped: every selected file is there.
    EXPECT_EQ(list().rowCount(), 3);
    EXPECT_EQ(list().row(0).path, paths[0]);
    // The value typed in the middle of the batch is still there after the remaining pictures were
    // added.
    EXPECT_EQ(list().row(0).settings.jpegQuality, 42u);
    EXPECT_FALSE(window->busy());
    EXPECT_EQ(caption(), "Add files...");
}

TEST_F(MainWindowTest, JpegOptionsChangeOnlyPicturesAddedAfterwards) {
    addThroughDialog({jpeg("before.jpg", 64, 64)});
    // What the user does in the options dialog once it is open.
    std::function<void(COptionsDlg&)> action;
    // The click that opens the dialog does not return until the dialog is closed. The timer runs
    // inside the dialog's own event loop and does there what a user would.
    wxTimer script;
    script.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        // Ticks that come before the dialog is up are ignored. The timer is stopped before the
        // action, so the action runs once for each opening.
        if (auto* options = test::findOpenWindow<COptionsDlg>(); options && options->IsModal()) {
            script.Stop();
            action(*options);
        }
    });
    action = [](COptionsDlg& options) {
        test::type(&options, IDC_OPT_QUALITY, "33");
        test::click(&options, wxID_OK);
    };
    // Must be started before the click below; afterwards nothing could close the dialog.
    script.Start(20);
    test::click(window, IDC_JPEG_OPTIONS);
    EXPECT_EQ(window->newPictureDefaults().jpegQuality, 33u);
    EXPECT_EQ(list().row(0).settings.jpegQuality, 85u);
    window->dropFiles({jpeg("after.jpg", 64, 64)});
    EXPECT_EQ(list().row(1).settings.jpegQuality, 33u);

    // Cancel, Escape and the close box leave the defaults alone, also after
    // Factory Settings.
    for (int way = 0; way < 3; ++way) {
        // Quality 60 is typed and then replaced by the factory 85, yet the defaults must still be
        // the 33 accepted earlier, so neither value may leak out of a dialog left without OK.
        action = [way](COptionsDlg& options) {
            test::type(&options, IDC_OPT_QUALITY, "60");
            test::click(&options, IDC_OPT_FACTORY);
            if (way == 0) test::click(&options, wxID_CANCEL);
            if (way == 1) test::pressEscape(&options);
            if (way == 2) options.Close();
        };
        // The timer stopped itself on its last run and has to be started again for each way of
        // closing.
        script.Start(20);
        test::click(window, IDC_JPEG_OPTIONS);
        EXPECT_EQ(window->newPictureDefaults().jpegQuality, 33u) << "way " << way;
        EXPECT_FALSE(test::findOpenWindow<COptionsDlg>()) << "way " << way;
    }
}

}  // namespace
}  // namespace picarta::ui
