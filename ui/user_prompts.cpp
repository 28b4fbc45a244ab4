#include "user_prompts.h"

#include <wx/filedlg.h>
#include <wx/msgdlg.h>

namespace picarta::ui {
namespace {

class ToolkitPrompts : public UserPrompts {
public:
    std::vector<std::string> chooseFilesToOpen(wxWindow* parent, const std::string& filter) override {
        wxFileDialog dialog(parent, wxFileSelectorPromptStr, "", "",
                            wxString::FromUTF8(toolkitFilter(filter)),
                            wxFD_OPEN | wxFD_MULTIPLE | wxFD_FILE_MUST_EXIST);
        std::vector<std::string> paths;
        if (dialog.ShowModal() != wxID_OK) return paths;
        wxArrayString chosen;
        dialog.GetPaths(chosen);
        for (const wxString& path : chosen) paths.push_back(path.utf8_string());
        return paths;
    }

    std::optional<std::string> chooseFileToSave(wxWindow* parent, const std::string& filter) override {
        wxFileDialog dialog(parent, wxFileSelectorPromptStr, "", "",
                            wxString::FromUTF8(toolkitFilter(filter)),
                            wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
        if (dialog.ShowModal() != wxID_OK) return std::nullopt;
        return dialog.GetPath().utf8_string();
    }

    void showMessage(wxWindow* parent, const std::string& text) override {
        wxMessageBox(wxString::FromUTF8(text), "Picarta", wxOK, parent);
    }

    bool askYesNo(wxWindow* parent, const std::string& text) override {
        return wxMessageBox(wxString::FromUTF8(text), "Picarta", wxYES_NO | wxICON_QUESTION,
                            parent) == wxYES;
    }
};

ToolkitPrompts toolkitPrompts;
UserPrompts* current = nullptr;

}  // namespace

UserPrompts& userPrompts() { return current ? *current : toolkitPrompts; }
void setUserPrompts(UserPrompts* prompts) { current = prompts; }

std::string toolkitFilter(const std::string& filter) {
    std::string result = filter;
    while (!result.empty() && result.back() == '|') result.pop_back();
    return result;
}

}  // namespace picarta::ui
