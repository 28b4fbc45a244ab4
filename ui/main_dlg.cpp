#include "main_dlg.h"

#include <algorithm>
#include <memory>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dnd.h>
#include <wx/menu.h>
#include <wx/textctrl.h>

#ifdef __WXMSW__
#include <wx/dcclient.h>
#include <wx/msw/wrapwin.h>
#endif

#include "build_report.h"
#include "build_run.h"
#include "dialog_builder.h"
#include "display_image.h"
#include "frame_features.h"
#include "handheld_view.h"
#include "icon_data.h"
#include "options_dlg.h"
#include "picture_area.h"
#include "picture_list_view.h"
#include "thread_shares.h"
#include "user_prompts.h"
#include "validators.h"

namespace picarta::ui {

using namespace res;

wxBEGIN_EVENT_TABLE(CMainDlg, wxDialog)
    EVT_BUTTON(IDC_ADD, CMainDlg::onAdd)
    EVT_BUTTON(IDC_REMOVE, CMainDlg::onRemove)
    EVT_BUTTON(IDC_CLEAR, CMainDlg::onClear)
    EVT_BUTTON(IDC_JPEG_OPTIONS, CMainDlg::onJpegOptions)
    EVT_BUTTON(IDC_UP, CMainDlg::onUp)
    EVT_BUTTON(IDC_DOWN, CMainDlg::onDown)
    EVT_BUTTON(IDC_BUILD, CMainDlg::onBuild)
    EVT_BUTTON(wxID_CANCEL, CMainDlg::onCancel)
    EVT_LIST_ITEM_SELECTED(IDC_LIST, CMainDlg::onListItemChanged)
    EVT_LIST_KEY_DOWN(IDC_LIST, CMainDlg::onListKey)
    EVT_COMMAND(IDC_LIST, EVT_PICTURE_LIST_CLICK, CMainDlg::onListClick)
    EVT_CHOICE(IDC_RESIZE_TYPE, CMainDlg::onResizeType)
    EVT_CHOICE(IDC_RESIZE_ALG, CMainDlg::onResizeAlg)
    EVT_TEXT(IDC_QUALITY, CMainDlg::onQualityEdit)
    EVT_TEXT(IDC_GAMMA, CMainDlg::onGammaEdit)
    EVT_CHECKBOX(IDC_ROTATE, CMainDlg::onRotate)
    EVT_CONTEXT_MENU(CMainDlg::onContextMenu)
    EVT_MENU(IDM_ABOUTBOX, CMainDlg::onMenuCommand)
    EVT_MENU(IDM_HANDHELD_VIEW, CMainDlg::onMenuCommand)
    EVT_CHAR_HOOK(CMainDlg::onCharHook)
    EVT_CLOSE(CMainDlg::onClose)
wxEND_EVENT_TABLE()

namespace {

// Passes names dropped on the window to dropFiles() as UTF-8. It keeps only a reference, so the
// window must outlive it.
class FileDrop : public wxFileDropTarget {
public:
    explicit FileDrop(CMainDlg& window) : window_(window) {}
    bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& names) override {
        std::vector<std::string> paths;
        for (const wxString& name : names) paths.push_back(name.utf8_string());
        window_.dropFiles(paths);
        // The drop is reported as accepted even when dropFiles() ignores it because the window is
        // busy.
        return true;
    }

private:
    CMainDlg& window_;
};

// Whether anything of that name is there: a folder too would be replaced.
bool fileExists(const std::string& path) {
    FileFacts facts;
    std::string ignored;
    return realFileSystem().examine(path, facts, ignored) && facts.kind != FileKind::Missing;
}

}  // namespace

// The build run's front end: the save dialog, the status line, pending
// events and message boxes of this window.
class WindowBuildFrontEnd : public BuildFrontEnd {
public:
    explicit WindowBuildFrontEnd(CMainDlg& window) : window_(window) {}

    std::optional<std::string> askOutputPath() override {
        const std::optional<std::string> chosen =
            userPrompts().chooseFileToSave(&window_, SAVE_FILTER);
        if (!chosen) return std::nullopt;
        const std::string path = gbaOutputPath(*chosen);
        // The dialog asked about the name as chosen; the appended name is a
        // different file that may exist too.
        if (path != *chosen && fileExists(path) &&
            !userPrompts().askYesNo(&window_, path + " already exists.\nDo you want to replace it?"))
            return std::nullopt;
        return path;
    }
    void setStatus(const std::string& text) override {
        window_.setStatus(text);
        window_.push();
        window_.repaintStatus();
    }
    void runPendingEvents() override { window_.runPendingEvents(); }
    void showMessage(const std::string& text) override { userPrompts().showMessage(&window_, text); }

private:
    CMainDlg& window_;
};

CMainDlg::CMainDlg(wxWindow* parent, std::function<void()> showAbout)
    : wxDialog(parent, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX),
      showAbout_(std::move(showAbout)) {
    buildDialog(this, MAIN_DIALOG,
                [this](wxWindow* parent, const ControlTemplate& control, const wxPoint& pos,
                       const wxSize& size) -> wxWindow* {
                    if (control.kind != ControlKind::ReportList) return nullptr;
                    return new PictureListView(parent, control.id, pos, size, list_,
                                               windowsPixelScale(size.x, control.width));
                });
    listView_ = static_cast<PictureListView*>(FindWindow(IDC_LIST));
    addButton_ = static_cast<wxButton*>(FindWindow(IDC_ADD));
    resizeList_ = static_cast<wxChoice*>(FindWindow(IDC_RESIZE_TYPE));
    resampleList_ = static_cast<wxChoice*>(FindWindow(IDC_RESIZE_ALG));
    sourcePicture_ = static_cast<PictureArea*>(FindWindow(IDC_SOURCE_PICTURE));
    destPicture_ = static_cast<PictureArea*>(FindWindow(IDC_DEST_PICTURE));
    statusLine_ = static_cast<wxTextCtrl*>(FindWindow(IDC_STATUS));

    if (wxMenu* contextMenu = setUpFrame(*this, static_cast<wxButton*>(FindWindow(IDC_UP)),
                                              static_cast<wxButton*>(FindWindow(IDC_DOWN)))) {
        contextMenu_.reset(contextMenu);
    }
    icon_ = iconForMinimised();

    for (const char* label : RESIZE_LABELS_MAIN) resizeList_->Append(label);
    for (const char* label : RESAMPLE_LABELS_MAIN) resampleList_->Append(label);
    // The data exchange, in window order: the quality field is read before
    // the check box, the check box before the gamma field.
    for (auto [id, value] : {std::pair{IDC_SOURCE_WIDTH, &summary_.sourceWidth},
                             std::pair{IDC_DEST_WIDTH, &summary_.destWidth},
                             std::pair{IDC_SOURCE_HEIGHT, &summary_.sourceHeight},
                             std::pair{IDC_DEST_HEIGHT, &summary_.destHeight},
                             std::pair{IDC_SOURCE_BPP, &summary_.sourceBpp},
                             std::pair{IDC_DEST_BPP, &summary_.destBpp}})
        FindWindow(id)->SetValidator(UnsignedValidator(value, 0, UINT32_MAX, true));
    FindWindow(IDC_QUALITY)->SetValidator(UnsignedValidator(&qualityValue_));
    FindWindow(IDC_ROTATE)->SetValidator(FlagValidator(&rotateValue_));
    statusLine_->SetValidator(TextOutValidator(&statusText_));
    FindWindow(IDC_GAMMA)->SetValidator(UnsignedValidator(&gammaValue_));

    SetDropTarget(new FileDrop(*this));
    statusText_ = readyStatusText(0);
    push();
    Centre();
}

// Defined here because the header only declares wxMenu, and the unique_ptr needs the full type to
// delete it.
CMainDlg::~CMainDlg() = default;

wxIcon CMainDlg::iconForMinimised() {
    wxIcon icon;
    icon.CopyFromBitmap(iconBitmap(res::ICON_picarta, standardIconSize()));
    return icon;
}

// --- small helpers ---------------------------------------------------------

void CMainDlg::updateAddCaption() {
    // A new label makes the toolkit lay the button out again before it draws
    // it, and a paint forced before that layout (the status line or a preview
    // in a long operation) draws the button blank. So the same label is not
    // set again, and none is set while busy: the button does nothing then,
    // and each operation sets the caption when it ends.
    if (busy_) return;
    const wxString caption = list_.insertMode() ? "Insert files..." : "Add files...";
    if (addButton_->GetLabel() != caption) addButton_->SetLabel(caption);
}

// Changes only the member; the line on screen follows at the next push().
void CMainDlg::setStatus(const std::string& text) { statusText_ = text; }

// Writes every bound member, not just the one changed last, so all of them should be current
// before the call.
void CMainDlg::push() { TransferDataToWindow(); }

bool CMainDlg::readControls() { return TransferDataFromWindow(); }

// Refresh() only marks the line as out of date; Update() paints it at once, without waiting for
// the event loop that a long operation is holding up.
void CMainDlg::repaintStatus() {
    statusLine_->Refresh();
    statusLine_->Update();
}

// Handlers run inside this call, so the current row and its settings may differ once it returns.
// Callers that must not be re-entered rely on busy_ being set.
void CMainDlg::runPendingEvents() {
    listView_->showRows();
    // A handler run here may itself be inside a yield (the about box): the
    // toolkit refuses a nested one, so only yield when none is running.
    wxTheApp->Yield(true);
}

void CMainDlg::reportFile(const std::string& path) {
    setStatus("Processing file: " + path);
    push();
    repaintStatus();
}

BatchSteps CMainDlg::batchSteps() {
    return BatchSteps{[this](const std::string& path) { reportFile(path); },
                      [this] { runPendingEvents(); },
                      [this](const PictureEntry& row, uint64_t fileLength, Picture& decoded) {
                          previewCache_.keepDecoded(row.path, fileLength, row.settings,
                                                    std::move(decoded));
                      }};
}

unsigned CMainDlg::jobs() const { return jobs_ != 0 ? jobs_ : machineCores(); }

void CMainDlg::setPictures(const wxBitmap& source, const wxBitmap& destination) {
    sourcePicture_->SetBitmap(source);
    destPicture_->SetBitmap(destination);
    // Drawn now, not at the toolkit's next frame: a kept preview is then on
    // the screen within a few milliseconds of the click.
    sourcePicture_->Update();
    destPicture_->Update();
}

// --- the list buttons (held back while busy) --------------------------------

void CMainDlg::onAdd(wxCommandEvent&) {
    if (busy_) return;
    const std::vector<std::string> paths = userPrompts().chooseFilesToOpen(this, OPEN_FILTER);
    if (paths.empty()) {
        setStatus(readyStatusText(list_.rowCount()));
        push();
        return;
    }
    addChosenFiles(paths);
}

void CMainDlg::addChosenFiles(const std::vector<std::string>& paths) {
    if (busy_) return;
    busy_ = true;
    list_.addSelectedFiles(paths, newPictureDefaults_, batchSteps(), jobs());
    busy_ = false;
    updateAddCaption();
    setStatus(readyStatusText(list_.rowCount()));
    push();
    listView_->showRows();
}

void CMainDlg::dropFiles(const std::vector<std::string>& paths) {
    if (busy_) return;
    busy_ = true;
    list_.addDroppedFiles(paths, newPictureDefaults_, batchSteps(), jobs());
    busy_ = false;
    updateAddCaption();
    setStatus(readyStatusText(list_.rowCount()));
    push();
    listView_->showRows();
}

// Shared by the Remove button and the Delete keys, so the busy check covers both.
void CMainDlg::removeCurrentRow() {
    if (busy_) return;
    list_.removeCurrent();
    updateAddCaption();
    setStatus(readyStatusText(list_.rowCount()));
    push();
    listView_->showRows();
}

void CMainDlg::onRemove(wxCommandEvent&) { removeCurrentRow(); }

void CMainDlg::onListKey(wxListEvent& event) {
    const int key = event.GetKeyCode();
    if (key == WXK_DELETE || key == WXK_NUMPAD_DELETE) {
        removeCurrentRow();
    } else if (key == WXK_RETURN || key == WXK_NUMPAD_ENTER) {
        // The list would take Enter for itself; in a dialog it presses the
        // default button, from the list as from any other control.
        if (auto* button = dynamic_cast<wxButton*>(GetDefaultItem())) {
            wxCommandEvent press(wxEVT_BUTTON, button->GetId());
            press.SetEventObject(button);
            button->GetEventHandler()->ProcessEvent(press);
        }
    } else {
        event.Skip();
    }
}

void CMainDlg::onClear(wxCommandEvent&) {
    if (busy_) return;
    list_.clearAll();
    updateAddCaption();
    setStatus(ALL_REMOVED_STATUS);
    push();
    listView_->showRows();
}

void CMainDlg::onJpegOptions(wxCommandEvent&) {
    if (busy_) return;
    COptionsDlg dialog(this);
    dialog.setSettings(newPictureDefaults_);
    // The new defaults take effect only on OK, and are handed to later adds and drops.
    if (dialog.ShowModal() == wxID_OK) newPictureDefaults_ = dialog.settings();
}

void CMainDlg::onUp(wxCommandEvent&) {
    if (busy_) return;
    list_.moveCurrentUp();
    listView_->showRows();
}

void CMainDlg::onDown(wxCommandEvent&) {
    if (busy_) return;
    list_.moveCurrentDown();
    listView_->showRows();
}

void CMainDlg::onBuild(wxCommandEvent&) {
    if (busy_ || list_.rowCount() == 0) return;
    WindowBuildFrontEnd frontEnd(*this);
    BuildOptions options;
    options.viewerPath = viewerPath_;
    options.jobs = jobs();
    const BuildResult result = runBuild(list_, frontEnd, busy_, options);
    // Rows clicked during the build moved the add mode.
    updateAddCaption();
    listView_->showRows();
    if (result.outcome == BuildOutcome::Failed) {
        // The run stopped where it failed, and its message has been seen: the
        // window is ready again, as after a build that succeeded.
        setStatus(readyStatusText(list_.rowCount()));
        push();
        return;
    }
    if (result.outcome != BuildOutcome::Succeeded) return;
    const int firstLost = firstPictureBeyondCartridge(result.table);
    if (firstLost >= 0) userPrompts().showMessage(this, cartridgeTooLargeMessage(firstLost));
}

void CMainDlg::onListItemChanged(wxListEvent& event) {
    if (busy_) return;
    list_.setCurrentRow(int(event.GetIndex()));
    list_.updateAddMode();
    // After the events in hand: for a mouse click, that is after its preview,
    // which forces a paint before the new caption's layout.
    CallAfter([this] { updateAddCaption(); });
}

// --- handlers that also run inside a long operation -------------------------

void CMainDlg::onListClick(wxCommandEvent& event) {
    // There is no busy check, so a preview can be asked for while files are being added or a build
    // is running.
    if (list_.rowCount() == 0) return;
    // The row the click selected counts even inside a long operation, where
    // the gated item-changed handler did not take it.
    if (event.GetInt() >= 0) list_.setCurrentRow(event.GetInt());
    showPreview();
    list_.updateAddMode();
    updateAddCaption();
}

void CMainDlg::onResizeType(wxCommandEvent&) {
    if (list_.rowCount() == 0) return;
    // The selection index is cast straight to the enum, and showPreview() casts back the other
    // way. The order of RESIZE_LABELS_MAIN must therefore match ResizeType; the resample labels
    // follow the same rule.
    list_.setCurrentResizeType(ResizeType(resizeList_->GetSelection()));
    showPreview();
}

void CMainDlg::onResizeAlg(wxCommandEvent&) {
    if (list_.rowCount() == 0) return;
    list_.setCurrentResampleMethod(ResampleMethod(resampleList_->GetSelection()));
    showPreview();
}

void CMainDlg::onQualityEdit(wxCommandEvent&) {
    if (list_.rowCount() == 0) return;
    readControls();
    list_.setCurrentQuality(qualityValue_);
    // As the handheld will show it, the picture on show depends on its
    // quality: when that is the current row's picture, it follows the edit.
    const int row = list_.currentRow();
    if (!handheldView_ || row < 0) return;
    const PictureEntry& current = list_.row(row);
    PictureSettings shownSettings = shown_.row.settings;
    shownSettings.jpegQuality = current.settings.jpegQuality;
    if (current.path != shown_.row.path || current.status != shown_.row.status ||
        shownSettings != current.settings)
        return;
    shown_.row = current;
    shown_.index = row;
    showDestination();
}

void CMainDlg::onGammaEdit(wxCommandEvent&) {
    if (list_.rowCount() == 0) return;
    readControls();
    list_.setCurrentGamma(gammaValue_);
    showPreview();
}

void CMainDlg::onRotate(wxCommandEvent&) {
    if (list_.rowCount() == 0) return;
    // The box toggled its own look; the row's flag is what counts.
    list_.toggleCurrentRotate();
    if (list_.currentRow() >= 0) rotateValue_ = list_.row(list_.currentRow()).settings.rotate;
    showPreview();
    // Needed when no row is current: showPreview() then returns early, and this call sets the box
    // back to the unchanged rotateValue_.
    push();
}

void CMainDlg::showPreview() {
    const int row = list_.currentRow();
    if (row < 0) return;
    setStatus(COMPUTING_PREVIEW_STATUS);
    const PictureSettings settings = list_.row(row).settings;
    rotateValue_ = settings.rotate;
    resizeList_->SetSelection(settings.resizeType);
    resampleList_->SetSelection(settings.resampleMethod);
    qualityValue_ = settings.jpegQuality;
    gammaValue_ = settings.gammaStep;
    push();
    repaintStatus();

    const std::string& path = list_.row(row).path;
    // The stamp is taken before the file is read, so that a preview kept
    // from this read is never taken for a later version of the file.
    const std::optional<FileStamp> stamp = fileStampOf(path);
    std::optional<PreviewPictures> kept;
    if (stamp) kept = previewCache_.find(path, *stamp, settings);
    if (!kept) {
        // Everything waiting to be drawn is drawn now: the fresh preview may
        // keep the window from drawing for a while.
        Update();
        // The window waits for the preview, a job alone: its decode may use
        // every thread the window's pool may.
        kept = makePreview(path, settings, threadsAlone(jobs()));
        if (stamp) previewCache_.keep(path, *stamp, settings, *kept);
    }
    const PreviewPictures& preview = *kept;
    summary_ = preview.summary;
    push();
    shown_ = ShownPicture{list_.row(row), row, preview.destination};
    setPictures(makeDisplayBitmap(preview.source), destinationBitmap());
    setStatus(readyStatusText(list_.rowCount()));
    push();
}

// --- frame ------------------------------------------------------------------

void CMainDlg::onWindowMenuCommand(int id) {
    if (isAboutCommand(id) && showAbout_) showAbout_();
    if (isHandheldViewCommand(id)) toggleHandheldView();
}

void CMainDlg::toggleHandheldView() {
    // The menu item has toggled its own look where the user chose it; the
    // window's flag is what counts.
    handheldView_ = !handheldView_;
    checkHandheldView(*this, contextMenu_.get(), handheldView_);
    showDestination();
}

wxBitmap CMainDlg::destinationBitmap() const {
    // A file that did not load leaves the area empty either way.
    if (!handheldView_ || !shown_.converted.IsValid()) return makeDisplayBitmap(shown_.converted);
    return makeDisplayBitmap(pictureOfHandheldScreen(
        handheldScreenOfRow(shown_.row, shown_.converted, uint32_t(shown_.index))));
}

void CMainDlg::showDestination() {
    destPicture_->SetBitmap(destinationBitmap());
    destPicture_->Update();
}

void CMainDlg::onContextMenu(wxContextMenuEvent&) {
    // The menu stays owned by contextMenu_; the popup only borrows it.
    if (contextMenu_) PopupMenu(contextMenu_.get());
}

void CMainDlg::onMenuCommand(wxCommandEvent& event) { onWindowMenuCommand(event.GetId()); }

void CMainDlg::onCancel(wxCommandEvent&) { EndModal(wxID_CANCEL); }

// Ends the modal loop without destroying the window, which remains its owner's to delete.
void CMainDlg::onClose(wxCloseEvent&) { EndModal(wxID_CANCEL); }

void CMainDlg::onCharHook(wxKeyEvent& event) {
    // The window has no Cancel button for the toolkit to press on Escape.
    if (event.GetKeyCode() == WXK_ESCAPE)
        Close();
    else
        event.Skip();
}

#ifdef __WXMSW__
WXLRESULT CMainDlg::MSWWindowProc(WXUINT message, WXWPARAM wParam, WXLPARAM lParam) {
    switch (message) {
    case WM_SYSCOMMAND:
        if (isAboutCommand(int(wParam)) || isHandheldViewCommand(int(wParam))) {
            onWindowMenuCommand(int(wParam));
            return 0;
        }
        break;
    case WM_PAINT:
        if (::IsIconic(HWND(GetHWND()))) {
            PAINTSTRUCT paint;
            HDC dc = ::BeginPaint(HWND(GetHWND()), &paint);
            ::SendMessage(HWND(GetHWND()), WM_ICONERASEBKGND, WPARAM(dc), 0);
            const int w = ::GetSystemMetrics(SM_CXICON), h = ::GetSystemMetrics(SM_CYICON);
            RECT client;
            ::GetClientRect(HWND(GetHWND()), &client);
            const wxPoint at = minimisedIconPosition(
                wxSize(client.right - client.left, client.bottom - client.top), wxSize(w, h));
            ::DrawIcon(dc, at.x, at.y, HICON(icon_.GetHICON()));
            ::EndPaint(HWND(GetHWND()), &paint);
            return 0;
        }
        break;
    case WM_QUERYDRAGICON:
        return WXLRESULT(icon_.GetHICON());
    }
    return wxDialog::MSWWindowProc(message, wParam, lParam);
}
#endif

}  // namespace picarta::ui
