/*
 * Gives the main window its extra menu entries, its icons and its button faces. setUpFrame puts
 * the entries into the system menu on Windows and into a new context menu elsewhere.
 * checkHandheldView and handheldViewChecked look for the item in the same two places, so they need
 * the pointer that setUpFrame returned. The check mark lives in the menu item alone; no copy is
 * kept here.
 */
#include "frame_features.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/mstream.h>
#include <wx/settings.h>

#ifdef __WXMSW__
#include <wx/msw/wrapwin.h>
#endif

#include "dialog_templates.h"
#include "icon_data.h"

namespace picarta::ui {

// Windows uses the low four bits of a system command itself, so they are masked off before
// comparing: 31 & 0xFFF0 is 16.
bool isAboutCommand(int id) { return (id & 0xFFF0) == res::IDM_ABOUTBOX; }

bool isHandheldViewCommand(int id) { return (id & 0xFFF0) == res::IDM_HANDHELD_VIEW; }

// A client 100 wide and an icon 32 wide give 69 / 2 = 34. A client 20 wide gives -11 / 2 = -5,
// where rounding down would give -6.
wxPoint minimisedIconPosition(const wxSize& client, const wxSize& icon) {
    // Signed division truncating toward zero, as the platform does it.
    return wxPoint((client.x - icon.x + 1) / 2, (client.y - icon.y + 1) / 2);
}

int standardIconSize() {
    const int size = wxSystemSettings::GetMetric(wxSYS_ICON_X);
    // GetMetric returns -1 where the platform has no such metric.
    return size > 0 ? size : 32;
}

wxIconBundle iconBundle(std::span<const unsigned char> icoFile) {
    wxMemoryInputStream stream(icoFile.data(), icoFile.size());
    return wxIconBundle(stream, wxBITMAP_TYPE_ICO);
}

wxBitmap iconBitmap(std::span<const unsigned char> icoFile, int size) {
    wxMemoryInputStream counter(icoFile.data(), icoFile.size());
    const int count = wxImage::GetImageCount(counter, wxBITMAP_TYPE_ICO);
    wxImage chosen;
    for (int index = 0; index < count; ++index) {
        // A new stream for each image, so that each load starts at the beginning of the file.
        wxMemoryInputStream stream(icoFile.data(), icoFile.size());
        wxImage image(stream, wxBITMAP_TYPE_ICO, index);
        if (!image.IsOk()) continue;
        // The first readable image is the fallback until one of the right width replaces it. For
        // size 32 and widths 16, 48, 32, the 16 is held, the 48 passed over and the 32 taken.
        if (!chosen.IsOk() || image.GetWidth() == size) chosen = image;
        if (image.GetWidth() == size) break;
    }
    return chosen.IsOk() ? wxBitmap(chosen) : wxNullBitmap;
}

namespace {

// The buttons are shorter than a standard icon. The triangles sit in the
// icons' middle band, which is what a button shows of a centred icon that
// does not fit, so the face is that band.
wxBitmap buttonFace(std::span<const unsigned char> icoFile, wxButton* button) {
    const int size = standardIconSize();
    wxBitmap bitmap = iconBitmap(icoFile, size);
    if (!bitmap.IsOk()) return bitmap;
    const int room = button->GetClientSize().y - 8;
    if (room >= bitmap.GetHeight() || room <= 0) return bitmap;
    wxImage image = bitmap.ConvertToImage();
    // With an icon 32 high and room for 15, top is 17 / 2 = 8, so rows 8 to 22 are kept.
    const int top = (image.GetHeight() - room) / 2;
    return wxBitmap(image.GetSubImage(wxRect(0, top, image.GetWidth(), room)));
}

}  // namespace

// The caller owns the returned menu. A null button is passed over.
wxMenu* setUpFrame(wxDialog& window, wxButton* up, wxButton* down) {
    wxMenu* contextMenu = nullptr;
    const wxString aboutText = wxString::FromUTF8(res::ABOUT_MENU_TEXT);
    const wxString handheldText = wxString::FromUTF8(res::HANDHELD_VIEW_MENU_TEXT);
#ifdef __WXMSW__
    // FALSE asks for this window's own copy of the menu, to be changed; TRUE would reset it to the
    // default.
    if (HMENU systemMenu = ::GetSystemMenu(HWND(window.GetHWND()), FALSE)) {
        ::AppendMenuW(systemMenu, MF_SEPARATOR, 0, nullptr);
        ::AppendMenuW(systemMenu, MF_STRING | MF_UNCHECKED, res::IDM_HANDHELD_VIEW,
                      handheldText.wc_str());
        if (!aboutText.empty()) {
            ::AppendMenuW(systemMenu, MF_SEPARATOR, 0, nullptr);
            ::AppendMenuW(systemMenu, MF_STRING, res::IDM_ABOUTBOX, aboutText.wc_str());
        }
    }
#else
    // GTK offers no window menu to extend: the entries go into a context menu.
    contextMenu = new wxMenu;
    contextMenu->AppendCheckItem(res::IDM_HANDHELD_VIEW, handheldText);
    if (!aboutText.empty()) {
        contextMenu->AppendSeparator();
        contextMenu->Append(res::IDM_ABOUTBOX, aboutText);
    }
#endif
    window.SetIcons(iconBundle(res::ICON_picarta));
    for (auto [button, icon] : {std::pair{up, res::ICON_up}, std::pair{down, res::ICON_down}}) {
        if (!button) continue;
        const wxBitmap face = buttonFace(icon, button);
        if (face.IsOk()) button->SetBitmap(face);
    }
    return contextMenu;
}

void checkHandheldView([[maybe_unused]] wxDialog& window, wxMenu* contextMenu, bool checked) {
#ifdef __WXMSW__
    if (HMENU systemMenu = ::GetSystemMenu(HWND(window.GetHWND()), FALSE)) {
        ::CheckMenuItem(systemMenu, res::IDM_HANDHELD_VIEW,
                        MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
    }
#endif
    if (contextMenu) contextMenu->Check(res::IDM_HANDHELD_VIEW, checked);
}

bool handheldViewChecked([[maybe_unused]] wxDialog& window, const wxMenu* contextMenu) {
#ifdef __WXMSW__
    if (HMENU systemMenu = ::GetSystemMenu(HWND(window.GetHWND()), FALSE)) {
        const UINT state = ::GetMenuState(systemMenu, res::IDM_HANDHELD_VIEW, MF_BYCOMMAND);
        // GetMenuState returns -1 for an item that is not there. That value has every bit set, so
        // the MF_CHECKED test alone would report it as checked.
        return state != UINT(-1) && (state & MF_CHECKED) != 0;
    }
#endif
    return contextMenu && contextMenu->IsChecked(res::IDM_HANDHELD_VIEW);
}

}  // namespace picarta::ui
