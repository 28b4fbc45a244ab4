#pragma once
// The main window's frame: its icon, the items "Show as on the handheld"
// and About, and the faces of the Up and Down buttons. The about box itself
// is the application's (app/).

#include <span>

#include <wx/bitmap.h>
#include <wx/gdicmn.h>
#include <wx/iconbndl.h>

class wxButton;
class wxDialog;
class wxMenu;

namespace picarta::ui {

// Window-menu commands 16 to 31 all open the about box.
bool isAboutCommand(int id);
// Commands 32 to 47 all toggle "Show as on the handheld".
bool isHandheldViewCommand(int id);
// Where the icon of a minimised window is drawn in its client area.
wxPoint minimisedIconPosition(const wxSize& client, const wxSize& icon);
// The system's standard icon side in pixels.
int standardIconSize();

// Every image of an icon file in the program (res/icon_data.h).
wxIconBundle iconBundle(std::span<const unsigned char> icoFile);
// The image of an icon file that is `size` pixels square, or the first one.
wxBitmap iconBitmap(std::span<const unsigned char> icoFile, int size);

// Frame set-up of the main window: the check item "Show as on the
// handheld", unchecked, and the About entry after it (the window menu on
// Windows; returns the context menu to offer elsewhere, or nullptr), the
// program's icon, and the triangles on the Up and Down buttons.
wxMenu* setUpFrame(wxDialog& window, wxButton* up, wxButton* down);

// Shows "Show as on the handheld" checked or not, in whichever menu holds it.
void checkHandheldView(wxDialog& window, wxMenu* contextMenu, bool checked);
// Whether it shows checked.
bool handheldViewChecked(wxDialog& window, const wxMenu* contextMenu);

}  // namespace picarta::ui
