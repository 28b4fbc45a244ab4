/*
 * Answers prompts with wxWidgets dialogs unless another object has been put in their place.
 * userPrompts() picks between the two at each call, so a replacement takes effect from the next
 * call on. Both file choosers pass their filter through toolkitFilter() first, and paths and texts
 * cross the interface as UTF-8.
 */
#include "user_prompts.h"

#include <cctype>

#include <wx/filedlg.h>
#include <wx/msgdlg.h>

namespace picarta::ui {
namespace {

class ToolkitPrompts : public UserPrompts {
public:
    std::vector<std::string> chooseFilesToOpen(wxWindow* parent, const std::string& filter) override {
        wxFileDialog dialog(parent, OPEN_DIALOG_TITLE, "", "", wxString::FromUTF8(toolkitFilter(filter)),
                            wxFD_OPEN | wxFD_MULTIPLE | wxFD_FILE_MUST_EXIST);
        std::vector<std::string> paths;
        if (dialog.ShowModal() != wxID_OK) return paths;
        wxArrayString chosen;
        dialog.GetPaths(chosen);
        for (const wxString& path : chosen) paths.push_back(path.utf8_string());
        return paths;
    }

    std::optional<std::string> chooseFileToSave(wxWindow* parent, const std::string& filter) override {
        wxFileDialog dialog(parent, SAVE_DIALOG_TITLE, "", "", wxString::FromUTF8(toolkitFilter(filter)),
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
// Not owned: whoever sets it must keep it alive until another pointer or nullptr replaces it.
UserPrompts* current = nullptr;

}  // namespace

UserPrompts& userPrompts() { return current ? *current : toolkitPrompts; }
void setUserPrompts(UserPrompts* prompts) { current = prompts; }

std::string toolkitFilter(const std::string& filter) {
    std::vector<std::string> parts;
    size_t begin = 0;
    // Splits at each bar, which puts names at even places and patterns at odd ones.
    // "Pictures|*.bmp;*.jpg||" gives "Pictures", "*.bmp;*.jpg" and two empty parts, which are then
    // dropped.
    for (size_t bar; (bar = filter.find('|', begin)) != std::string::npos; begin = bar + 1)
        parts.push_back(filter.substr(begin, bar - begin));
    parts.push_back(filter.substr(begin));
    while (!parts.empty() && parts.back().empty()) parts.pop_back();
#ifndef __WXMSW__
    // GTK matches patterns case-sensitively and takes "*.*" literally (a
    // name with a dot): every listed spelling is added in capitals too, and
    // "all files" means all files.
    for (size_t i = 1; i < parts.size(); i += 2) {
        std::string patterns, pattern;
        auto add = [&](const std::string& p) { patterns += (patterns.empty() ? "" : ";") + p; };
        // One step past the end stands for a closing semicolon, so that the last pattern is added
        // too.
        for (size_t at = 0; at <= parts[i].size(); ++at) {
            if (at < parts[i].size() && parts[i][at] != ';') {
                pattern += parts[i][at];
                continue;
            }
            if (pattern == "*.*") {
                add("*");
            } else if (!pattern.empty()) {
                add(pattern);
                // "*.bmp;*.jpg" becomes "*.bmp;*.BMP;*.jpg;*.JPG"; a pattern with no small letters
                // is added just once.
                std::string upper = pattern;
                // toupper is undefined for negative values, which a plain char may hold in UTF-8
                // text.
                for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
                if (upper != pattern) add(upper);
            }
            pattern.clear();
        }
        parts[i] = patterns;
    }
#endif
    std::string result;
    for (size_t i = 0; i < parts.size(); ++i) result += (i ? "|" : "") + parts[i];
    return result;
}

}  // namespace picarta::ui
