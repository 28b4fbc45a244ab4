#pragma once
// The main window: the picture list, its buttons, the settings panel of the
// current picture, the two previews with their summary and the status line.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/dialog.h>
#include <wx/icon.h>

#include "picture_list.h"
#include "picture_settings.h"
#include "preview.h"
#include "preview_cache.h"

class wxButton;
class wxMenu;
class wxChoice;
class wxTextCtrl;
class wxListEvent;

namespace picarta::ui {

class PictureArea;
class PictureListView;

inline constexpr const char* OPEN_FILTER =
    "Supported files (*.bmp;*.gif;*.jpg;*.jpeg;*.png;*.ico;*.tif;*.tiff;*.tga;*.pcx)|"
    "*.bmp;*.gif;*.jpg;*.jpeg;*.png;*.ico;*.tif;*.tiff;*.tga;*.pcx|All Files (*.*)|*.*||";
inline constexpr const char* SAVE_FILTER = "Gameboy Advance Rom (*.gba)|*.gba|All Files (*.*)|*.*||";
inline constexpr const char* COMPUTING_PREVIEW_STATUS = "Computing preview...";
inline constexpr const char* ALL_REMOVED_STATUS = "All items removed";

class CMainDlg : public wxDialog {
public:
    // `showAbout` is what the About entry opens: the application's about
    // box (app/); nothing when empty.
    explicit CMainDlg(wxWindow* parent = nullptr, std::function<void()> showAbout = {});
    ~CMainDlg() override;

    // Read access for the application and the tests.
    const PictureList& pictureList() const { return list_; }
    const PictureSettings& newPictureDefaults() const { return newPictureDefaults_; }
    const PreviewSummary& summary() const { return summary_; }
    const std::string& statusText() const { return statusText_; }
    // The previews kept for a click on a row.
    const PreviewCache& previewCache() const { return previewCache_; }
    bool busy() const { return busy_; }
    // Where the viewer program is read from at each build; empty: beside the
    // executable.
    void setViewerPath(const std::string& path) { viewerPath_ = path; }
    // How many worker threads a batch add or a build decodes ahead with;
    // 0 (the start value): one per core. 1: everything on this thread.
    void setJobs(unsigned jobs) { jobs_ = jobs; }

    // The menu holding the About entry where the platform has no window menu.
    const wxMenu* contextMenu() const { return contextMenu_.get(); }
    // The window-menu command `id`: the about box for 16 to 31, "Show as on
    // the handheld" for 32 to 47.
    void onWindowMenuCommand(int id);
    // Whether the destination area shows the converted picture as the
    // handheld will show it, rather than as converted (off at the start).
    bool handheldView() const { return handheldView_; }
    // Files dropped on the window.
    void dropFiles(const std::vector<std::string>& paths);
    // Full paths added as the add button adds the files chosen in the open
    // dialog (the desktop program's command line uses it).
    void addChosenFiles(const std::vector<std::string>& paths);
    // The preview of the current row.
    void showPreview();

private:
    void onAdd(wxCommandEvent& event);
    void onRemove(wxCommandEvent& event);
    void onClear(wxCommandEvent& event);
    void onJpegOptions(wxCommandEvent& event);
    void onUp(wxCommandEvent& event);
    void onDown(wxCommandEvent& event);
    void onBuild(wxCommandEvent& event);
    void onListItemChanged(wxListEvent& event);
    void onListClick(wxCommandEvent& event);
    void onListKey(wxListEvent& event);
    void onResizeType(wxCommandEvent& event);
    void onResizeAlg(wxCommandEvent& event);
    void onQualityEdit(wxCommandEvent& event);
    void onGammaEdit(wxCommandEvent& event);
    void onRotate(wxCommandEvent& event);
    void onClose(wxCloseEvent& event);
    void onCharHook(wxKeyEvent& event);
    void onCancel(wxCommandEvent& event);
    void onContextMenu(wxContextMenuEvent& event);
    void onMenuCommand(wxCommandEvent& event);
#ifdef __WXMSW__
    WXLRESULT MSWWindowProc(WXUINT message, WXWPARAM wParam, WXLPARAM lParam) override;
#endif

    void removeCurrentRow();
    void updateAddCaption();
    void setStatus(const std::string& text);
    void push();
    bool readControls();
    void repaintStatus();
    void runPendingEvents();
    void reportFile(const std::string& path);
    BatchSteps batchSteps();
    unsigned jobs() const;
    static wxIcon iconForMinimised();
    void setPictures(const wxBitmap& source, const wxBitmap& destination);
    void toggleHandheldView();
    wxBitmap destinationBitmap() const;
    void showDestination();

    PictureList list_;
    PictureSettings newPictureDefaults_ = FACTORY_SETTINGS;
    PreviewSummary summary_;
    PreviewCache previewCache_;
    uint32_t qualityValue_ = 0;
    uint32_t rotateValue_ = 0;
    std::string statusText_;
    bool busy_ = false;
    uint32_t gammaValue_ = 0;
    std::string viewerPath_;
    unsigned jobs_ = 0;
    wxIcon icon_;
    std::unique_ptr<wxMenu> contextMenu_;
    std::function<void()> showAbout_;
    bool handheldView_ = false;
    // What the destination area shows: the row of the last preview as it
    // was then, its place in the list and its converted picture.
    struct ShownPicture {
        PictureEntry row;
        int index = -1;
        Picture converted;
    };
    ShownPicture shown_;

    PictureListView* listView_ = nullptr;
    wxButton* addButton_ = nullptr;
    wxChoice* resizeList_ = nullptr;
    wxChoice* resampleList_ = nullptr;
    PictureArea* sourcePicture_ = nullptr;
    PictureArea* destPicture_ = nullptr;
    wxTextCtrl* statusLine_ = nullptr;

    friend class WindowBuildFrontEnd;
    wxDECLARE_EVENT_TABLE();
};

}  // namespace picarta::ui
