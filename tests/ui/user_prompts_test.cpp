/*
 * Checks the filter strings handed to the toolkit's file dialogs and, off Windows, the titles
 * those dialogs show on screen. The choose calls block until their dialog closes, so a timer
 * firing inside the dialog's own loop records the titles and closes the windows, which the test
 * then expects to read as a cancelled choice.
 */
#include "user_prompts.h"

#include <gtest/gtest.h>

#include <functional>

#include <wx/timer.h>

#include "display_windows.h"
#include "main_dlg.h"

namespace picarta::ui {
namespace {

TEST(FileFilters, GiveTheToolkitTheFilterEntriesMatchingAsOnWindows) {
#ifdef __WXMSW__
    EXPECT_EQ(toolkitFilter("Gameboy Advance Rom (*.gba)|*.gba|All Files (*.*)|*.*||"),
              "Gameboy Advance Rom (*.gba)|*.gba|All Files (*.*)|*.*");
#else
    // Off Windows each extension is listed in both cases, as file names there are usually matched
    // by case, and *.* becomes * so that names without a dot are shown too.
    EXPECT_EQ(toolkitFilter("Gameboy Advance Rom (*.gba)|*.gba|All Files (*.*)|*.*||"),
              "Gameboy Advance Rom (*.gba)|*.gba;*.GBA|All Files (*.*)|*");
    EXPECT_EQ(toolkitFilter(OPEN_FILTER),
              "Supported files (*.bmp;*.gif;*.jpg;*.jpeg;*.png;*.ico;*.tif;*.tiff;*.tga;*.pcx)|"
              "*.bmp;*.BMP;*.gif;*.GIF;*.jpg;*.JPG;*.jpeg;*.JPEG;*.png;*.PNG;*.ico;*.ICO;*.tif;*.TIF;"
              "*.tiff;*.TIFF;*.tga;*.TGA;*.pcx;*.PCX|All Files (*.*)|*");
#endif
}

#ifndef __WXMSW__
// The toolkit's own dialogs, shown and closed from outside: Windows' common
// dialogs run a loop of their own, and GTK's file chooser is no window the
// toolkit lists.
TEST(FileDialogs, AreTitledAsWindowsTitlesThem) {
    const struct {
        const char* title;
        std::function<bool()> cancelled;
    } dialogs[] = {
        {"Open", [] { return userPrompts().chooseFilesToOpen(nullptr, OPEN_FILTER).empty(); }},
        {"Save As", [] { return !userPrompts().chooseFileToSave(nullptr, SAVE_FILTER).has_value(); }},
    };
    for (const auto& d : dialogs) {
        SCOPED_TRACE(d.title);
        std::vector<std::string> titles;
        wxTimer closer;
        closer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            titles = test::displayWindowTitles();
            for (const std::string& title : titles) test::closeDisplayWindow(title);
        });
        // Repeats until stopped, so a dialog not yet up at one tick is met at a later one.
        closer.Start(200);
        EXPECT_TRUE(d.cancelled());
        closer.Stop();
        EXPECT_EQ(titles, std::vector<std::string>{d.title});
    }
}
#endif

}  // namespace
}  // namespace picarta::ui
