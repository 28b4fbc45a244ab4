/*
 * Opens the options dialog modally and acts on its controls from a callback that runs while the
 * dialog is up. Each test loads settings first, then types, clicks or steps inside the callback,
 * which must also bring the dialog to an end, as the modal call returns only then. Values and
 * focus are noted inside and checked afterwards, together with the modal result, the returned
 * settings and the messages gathered by the fake prompts. The last test checks the number parser
 * on its own, without a dialog.
 */
#include "options_dlg.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/uiaction.h>

#include "arrow_spin.h"
#include "dialog_templates.h"
#include "gui_test_support.h"
#include "validators.h"

namespace picarta::ui {
namespace {

using namespace res;
using test::FakePrompts;
using test::runModal;

struct OptionsDialogTest : ::testing::Test {
    // Collects the messages the dialog would show, so a test can compare them. It lives as long as
    // the test, so tests that loop over cases clear it themselves.
    FakePrompts prompts;
};

TEST_F(OptionsDialogTest, OpensWithTheGivenDefaultsAndTheFocusOnOk) {
    COptionsDlg dialog;
    dialog.setSettings(FACTORY_SETTINGS);
    // Filled while the dialog is open, because the focus means nothing once it has closed.
    wxWindow* focus = nullptr;
    std::string resize, resample, quality, gamma;
    bool rotate = false;
    int resizeCount = 0, resampleCount = 0;
    runModal(dialog, [&] {
        auto* resizeList = test::control<wxChoice>(&dialog, IDC_OPT_RESIZE_TYPE);
        auto* resampleList = test::control<wxChoice>(&dialog, IDC_OPT_RESAMPLE);
        resize = resizeList->GetStringSelection().utf8_string();
        resample = resampleList->GetStringSelection().utf8_string();
        resizeCount = int(resizeList->GetCount());
        resampleCount = int(resampleList->GetCount());
        quality = test::text(&dialog, IDC_OPT_QUALITY);
        gamma = test::text(&dialog, IDC_OPT_GAMMA);
        rotate = test::control<wxCheckBox>(&dialog, IDC_OPT_ROTATE)->GetValue();
        focus = wxWindow::FindFocus();
        dialog.EndModal(wxID_CANCEL);
    });
    EXPECT_EQ(dialog.GetTitle(), "Default Jpeg Options");
    EXPECT_EQ(resize, "Resize, keep aspect ratio and eventually crop to fill display");
    EXPECT_EQ(resample, "Bilinear Resize (fast, good quality)");
    EXPECT_EQ(resizeCount, 3);
    EXPECT_EQ(resampleCount, 3);
    EXPECT_EQ(quality, "85");
    EXPECT_EQ(gamma, "0");
    EXPECT_TRUE(rotate);
    // The dialog object is still alive after the modal loop has ended, so its controls can still
    // be looked up and compared by pointer.
    EXPECT_EQ(focus, dialog.FindWindow(wxID_OK));
    EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(OptionsDialogTest, TabGoesThroughTheTabStopsInTemplateOrder) {
    if (const std::string why = test::simulatedInputMissing(); !why.empty()) GTEST_SKIP() << why;
    // The spin controls take no Tab stop: they go with their fields.
    const std::vector<int> order = {wxID_CANCEL,  IDC_OPT_RESIZE_TYPE, IDC_OPT_QUALITY, IDC_OPT_RESAMPLE,
                                    IDC_OPT_ROTATE, IDC_OPT_GAMMA,     IDC_OPT_FACTORY, wxID_OK,
                                    wxID_CANCEL};
#ifdef __WXGTK__
    // GTK gives a drop-down list's focus to a button inside it, which the
    // toolkit does not report as any window's focus.
    std::vector<int> expected;
    for (int id : order)
        expected.push_back(id == IDC_OPT_RESIZE_TYPE || id == IDC_OPT_RESAMPLE ? wxID_NONE : id);
#else
    const std::vector<int> expected = order;
#endif
    COptionsDlg dialog;
    dialog.setSettings(FACTORY_SETTINGS);
    std::vector<int> reached;
    runModal(dialog, [&] {
        dialog.Raise();
        wxUIActionSimulator keyboard;
        // Nine Tabs for eight different stops. The focus starts on OK, the first Tab reaches
        // Cancel, and the ninth reaches Cancel again, which proves that the order wraps round.
        for (size_t i = 0; i < order.size(); ++i) {
            keyboard.Char(WXK_TAB);
            int focused = wxID_NONE;
            // A key press takes effect some time later, so each one gets up to 20 x 10 ms before
            // its result is taken as it is.
            for (int wait = 0; wait < 20; ++wait) {
                wxTheApp->Yield(true);
                wxWindow* focus = wxWindow::FindFocus();
                // A drop-down list may hand the focus to a part of its own.
                while (focus && focus->GetParent() != &dialog) focus = focus->GetParent();
                focused = focus ? focus->GetId() : wxID_NONE;
                // Leaves the wait once the focus has moved: away from OK for the first Tab, away
                // from the stop recorded last for the others. This relies on neighbouring stops
                // having different ids, which also holds for the expected GTK list.
                if (i == 0 ? focused != wxID_OK : focused != reached.back()) break;
                wxMilliSleep(10);
            }
            // If the focus did not move, the old id is recorded again and the comparison at the
            // end fails, so a lost key cannot hang the test.
            reached.push_back(focused);
        }
        dialog.EndModal(wxID_CANCEL);
    });
    EXPECT_EQ(reached, expected);
}

TEST_F(OptionsDialogTest, ListsHoldTheLabelsInValueOrder) {
    COptionsDlg dialog;
    // The values are, in order, resize type, resampling method, quality, gamma and rotate. The
    // first two differ from the factory ones, so a dialog that ignored them would be noticed.
    dialog.setSettings({RESIZE_FIT, RESAMPLE_BICUBIC, 50, 7, 0});
    std::vector<std::string> resize, resample;
    int resizeSelected = -1, resampleSelected = -1;
    runModal(dialog, [&] {
        auto* resizeList = test::control<wxChoice>(&dialog, IDC_OPT_RESIZE_TYPE);
        auto* resampleList = test::control<wxChoice>(&dialog, IDC_OPT_RESAMPLE);
        for (unsigned i = 0; i < resizeList->GetCount(); ++i)
            resize.push_back(resizeList->GetString(i).utf8_string());
        for (unsigned i = 0; i < resampleList->GetCount(); ++i)
            resample.push_back(resampleList->GetString(i).utf8_string());
        resizeSelected = resizeList->GetSelection();
        resampleSelected = resampleList->GetSelection();
        dialog.EndModal(wxID_CANCEL);
    });
    // The order of the labels matters because a list's selected index is itself the stored value:
    // RESIZE_FIT selects entry 1 and RESAMPLE_BICUBIC entry 2. Moving a label would change what a
    // choice means.
    EXPECT_EQ(resize, std::vector<std::string>(RESIZE_LABELS_OPTIONS.begin(), RESIZE_LABELS_OPTIONS.end()));
    EXPECT_EQ(resample,
              std::vector<std::string>(RESAMPLE_LABELS_OPTIONS.begin(), RESAMPLE_LABELS_OPTIONS.end()));
    EXPECT_EQ(resizeSelected, 1);
    EXPECT_EQ(resampleSelected, 2);
}

// One step of a spin control: the text in the field before it, the direction, and the text and
// message expected after it.
struct SpinCase {
    int field;
    int spin;
    const char* before;
    int delta;
    const char* after;
    const char* message;  // "" for none
};

TEST_F(OptionsDialogTest, SpinStepsAreHeldWithinTheBounds) {
    const std::string range1 = outOfRangeMessage(1, 99);
    // At a bound a step does nothing and says nothing. A text beyond the range brings a message
    // and the nearest bound, and the step itself is not applied: 150 with a step down gives 99,
    // not 98. The lower bound is 1 for quality and 0 for gamma.
    const SpinCase cases[] = {
        {IDC_OPT_QUALITY, IDC_OPT_QUALITY_SPIN, "98", +1, "99", ""},
        {IDC_OPT_QUALITY, IDC_OPT_QUALITY_SPIN, "99", +1, "99", ""},
        {IDC_OPT_QUALITY, IDC_OPT_QUALITY_SPIN, "50", -1, "49", ""},
        {IDC_OPT_QUALITY, IDC_OPT_QUALITY_SPIN, "1", -1, "1", ""},
        {IDC_OPT_QUALITY, IDC_OPT_QUALITY_SPIN, "150", +1, "99", "Please enter a number between 1 and 99."},
        {IDC_OPT_QUALITY, IDC_OPT_QUALITY_SPIN, "150", -1, "99", "Please enter a number between 1 and 99."},
        {IDC_OPT_GAMMA, IDC_OPT_GAMMA_SPIN, "0", -1, "0", ""},
        {IDC_OPT_GAMMA, IDC_OPT_GAMMA_SPIN, "0", +1, "1", ""},
        {IDC_OPT_GAMMA, IDC_OPT_GAMMA_SPIN, "99", +1, "99", ""},
        {IDC_OPT_GAMMA, IDC_OPT_GAMMA_SPIN, "150", -1, "99", "Please enter a number between 0 and 99."},
    };
    for (const SpinCase& c : cases) {
        SCOPED_TRACE(std::string(c.before) + (c.delta > 0 ? " up" : " down"));
        // The prompts are shared by all the cases, so a message from an earlier one would
        // otherwise be counted here.
        prompts.messages.clear();
        COptionsDlg dialog;
        dialog.setSettings(FACTORY_SETTINGS);
        std::string after;
        runModal(dialog, [&] {
            test::type(&dialog, c.field, c.before);
            // The step goes to the spin control, yet the field next to it must change, which also
            // checks that each spin is tied to its own field.
            sendSpinStep(dialog.FindWindow(c.spin), c.delta);
            after = test::text(&dialog, c.field);
            dialog.EndModal(wxID_CANCEL);
        });
        EXPECT_EQ(after, c.after);
        // Tests the first character: an empty text means that no message is expected.
        if (*c.message)
            EXPECT_EQ(prompts.messages, std::vector<std::string>{c.message});
        else
            EXPECT_TRUE(prompts.messages.empty());
    }
}

TEST_F(OptionsDialogTest, TheUpAndDownKeysInAFieldStepIt) {
    COptionsDlg dialog;
    dialog.setSettings(FACTORY_SETTINGS);
    std::string afterUp, afterDown;
    runModal(dialog, [&] {
        wxWindow* field = dialog.FindWindow(IDC_OPT_GAMMA);
        // Starting from the factory 0, the two Up keys give 1 and then 2, and Down gives 1.
        // afterUp is overwritten on the second Up, so it ends as "2".
        for (int key : {WXK_UP, WXK_UP, WXK_DOWN}) {
            // The event goes straight to the field's handler, so the test needs neither the real
            // keyboard nor the focus.
            wxKeyEvent event(wxEVT_KEY_DOWN);
            event.m_keyCode = key;
            event.SetEventObject(field);
            field->GetEventHandler()->ProcessEvent(event);
            if (key == WXK_UP) afterUp = test::text(&dialog, IDC_OPT_GAMMA);
        }
        afterDown = test::text(&dialog, IDC_OPT_GAMMA);
        dialog.EndModal(wxID_CANCEL);
    });
    EXPECT_EQ(afterUp, "2");
    EXPECT_EQ(afterDown, "1");
}

struct OkCase {
    const char* quality;
    const char* gamma;
    int failingField;  // 0: accepted
    const char* message;
};

TEST_F(OptionsDialogTest, OkValidatesQualityThenGammaAndKeepsTheFocusOnTheFailure) {
    // Quality is checked first and the first failure ends the check: "100" in both fields brings
    // one message, the one for quality, whose range starts at 1. Blanks around a number are
    // accepted, so " 99" and "99 " pass. An empty or negative text is not a whole number and gets
    // a different message from a number out of range.
    const OkCase cases[] = {
        {"", "0", IDC_OPT_QUALITY, "Please enter a whole number of zero or more."},
        {"0", "0", IDC_OPT_QUALITY, "Please enter a number between 1 and 99."},
        {"100", "0", IDC_OPT_QUALITY, "Please enter a number between 1 and 99."},
        {"-5", "0", IDC_OPT_QUALITY, "Please enter a whole number of zero or more."},
        {"100", "100", IDC_OPT_QUALITY, "Please enter a number between 1 and 99."},
        {"50", "100", IDC_OPT_GAMMA, "Please enter a number between 0 and 99."},
        {"50", "x", IDC_OPT_GAMMA, "Please enter a whole number of zero or more."},
        {"1", "0", 0, ""},
        {" 99", "99 ", 0, ""},
    };
    for (const OkCase& c : cases) {
        SCOPED_TRACE(std::string("quality '") + c.quality + "' gamma '" + c.gamma + "'");
        prompts.messages.clear();
        COptionsDlg dialog;
        dialog.setSettings(FACTORY_SETTINGS);
        bool stillOpen = false;
        wxWindow* focus = nullptr;
        const int result = runModal(dialog, [&] {
            test::type(&dialog, IDC_OPT_QUALITY, c.quality);
            test::type(&dialog, IDC_OPT_GAMMA, c.gamma);
            test::click(&dialog, wxID_OK);
            // Tells a refused OK from an accepted one. Just the refused case has to be ended by
            // hand; after an accepted OK the dialog is no longer modal and must not be ended
            // twice.
            stillOpen = test::showsModally(dialog);
            focus = wxWindow::FindFocus();
            if (stillOpen) dialog.EndModal(wxID_CANCEL);
        });
        if (c.failingField) {
            EXPECT_TRUE(stillOpen);
            EXPECT_EQ(prompts.messages, std::vector<std::string>{c.message});
            EXPECT_EQ(focus, dialog.FindWindow(c.failingField));
        } else {
            EXPECT_FALSE(stillOpen);
            EXPECT_EQ(result, wxID_OK);
            EXPECT_TRUE(prompts.messages.empty());
        }
    }
}

TEST_F(OptionsDialogTest, OkReturnsEveryValueIncludingAListChangeWithoutAnEdit) {
    COptionsDlg dialog;
    dialog.setSettings(FACTORY_SETTINGS);
    const int result = runModal(dialog, [&] {
        // Only the two lists are touched. Entry 0 is RESIZE_EXACT and entry 2 RESAMPLE_BICUBIC,
        // and the 85, 0 and 1 that follow in the result come through unchanged from the factory
        // settings.
        test::choose(&dialog, IDC_OPT_RESIZE_TYPE, 0);
        test::choose(&dialog, IDC_OPT_RESAMPLE, 2);
        test::click(&dialog, wxID_OK);
    });
    EXPECT_EQ(result, wxID_OK);
    EXPECT_EQ(dialog.settings(), (PictureSettings{RESIZE_EXACT, RESAMPLE_BICUBIC, 85, 0, 1}));

    // The opposite case: both fields and the box change while the lists stay as they were. The
    // toggle turns the factory rotate of 1 into 0.
    COptionsDlg edited;
    edited.setSettings(FACTORY_SETTINGS);
    runModal(edited, [&] {
        test::type(&edited, IDC_OPT_QUALITY, "42");
        test::type(&edited, IDC_OPT_GAMMA, "12");
        test::toggle(&edited, IDC_OPT_ROTATE);
        test::click(&edited, wxID_OK);
    });
    EXPECT_EQ(edited.settings(), (PictureSettings{RESIZE_FILL_CROP, RESAMPLE_BILINEAR, 42, 12, 0}));
}

TEST_F(OptionsDialogTest, FactorySettingsFillsTheControlsWithoutClosing) {
    // Differs from the factory settings in all five values, so a control that the button failed to
    // fill would show.
    const PictureSettings start{RESIZE_EXACT, RESAMPLE_POINT, 20, 30, 0};
    for (bool pressOk : {false, true}) {
        SCOPED_TRACE(pressOk ? "then OK" : "then Cancel");
        COptionsDlg dialog;
        dialog.setSettings(start);
        bool stillOpen = false;
        std::string quality, gamma;
        bool rotate = false;
        int resize = -1, resample = -1;
        const int result = runModal(dialog, [&] {
            // An edit not yet accepted, which the factory value 85 must replace as well.
            test::type(&dialog, IDC_OPT_QUALITY, "77");
            test::click(&dialog, IDC_OPT_FACTORY);
            // Read before the final click, as the button has to leave the dialog open for a later
            // OK or Cancel.
            stillOpen = test::showsModally(dialog);
            quality = test::text(&dialog, IDC_OPT_QUALITY);
            gamma = test::text(&dialog, IDC_OPT_GAMMA);
            rotate = test::control<wxCheckBox>(&dialog, IDC_OPT_ROTATE)->GetValue();
            resize = test::control<wxChoice>(&dialog, IDC_OPT_RESIZE_TYPE)->GetSelection();
            resample = test::control<wxChoice>(&dialog, IDC_OPT_RESAMPLE)->GetSelection();
            test::click(&dialog, pressOk ? wxID_OK : wxID_CANCEL);
        });
        EXPECT_TRUE(stillOpen);
        EXPECT_EQ(quality, "85");
        EXPECT_EQ(gamma, "0");
        EXPECT_TRUE(rotate);
        EXPECT_EQ(resize, 2);
        EXPECT_EQ(resample, 0);
        EXPECT_EQ(result, pressOk ? wxID_OK : wxID_CANCEL);
        // The settings are compared after OK, which is what takes the values over from the
        // controls.
        if (pressOk) {
            EXPECT_EQ(dialog.settings(), FACTORY_SETTINGS);
        }
    }
}

TEST(UnsignedReading, AcceptsDigitsWithBlanksOnly) {
    EXPECT_EQ(parseUnsigned("85"), 85u);
    EXPECT_EQ(parseUnsigned("  7 "), 7u);
    EXPECT_EQ(parseUnsigned("0"), 0u);
    // Too large for 32 bits. It is held at the largest value and neither wraps round nor fails, so
    // a range check that follows still sees a number far too big, not a small one.
    EXPECT_EQ(parseUnsigned("99999999999"), UINT32_MAX);
    // No value at all is returned for these, so that a bad text cannot be mistaken for a typed 0.
    // Signs are refused even where the number would be valid, as in "+5", and so is a blank
    // between digits.
    for (const char* bad : {"", "   ", "-5", "+5", "5a", "1 2", "x"})
        EXPECT_EQ(parseUnsigned(bad), std::nullopt) << "'" << bad << "'";
}

}  // namespace
}  // namespace picarta::ui
