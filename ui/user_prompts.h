#pragma once
// File dialogs and message boxes, behind one small interface so that tests
// can answer them (a GTK file dialog cannot be handed file names from code).

#include <optional>
#include <string>
#include <vector>

class wxWindow;

namespace picarta::ui {

// The titles of the common file dialogs, as Windows gives them.
inline constexpr const char* OPEN_DIALOG_TITLE = "Open";
inline constexpr const char* SAVE_DIALOG_TITLE = "Save As";

class UserPrompts {
public:
    virtual ~UserPrompts() = default;
    // The common open dialog with multiple selection; every chosen full path,
    // however many. Empty when the user cancelled.
    virtual std::vector<std::string> chooseFilesToOpen(wxWindow* parent,
                                                       const std::string& filter) = 0;
    // The common save dialog, asking before an existing file is chosen.
    // Nothing when the user cancelled.
    virtual std::optional<std::string> chooseFileToSave(wxWindow* parent,
                                                        const std::string& filter) = 0;
    // A message box with the text and an OK button.
    virtual void showMessage(wxWindow* parent, const std::string& text) = 0;
    // A Yes/No question; true for Yes.
    virtual bool askYesNo(wxWindow* parent, const std::string& text) = 0;
};

// The prompts every window uses: the toolkit's own dialogs unless a test has
// put its own in place (pass nullptr to go back).
UserPrompts& userPrompts();
void setUserPrompts(UserPrompts* prompts);

// A filter in the old "Name|patterns|Name|patterns||" form, as the toolkit
// wants it: without the trailing empty entry, and on GTK with the patterns
// matching as Windows matches them (any case; "*.*" for every file).
std::string toolkitFilter(const std::string& filter);

}  // namespace picarta::ui
