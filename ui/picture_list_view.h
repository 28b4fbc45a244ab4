#pragma once
// The six-column report list, reading its rows straight from a PictureList.

#include <string>

#include <wx/listctrl.h>

#include "picture_list.h"

namespace picarta::ui {

// Sent to the parent, with the list's id, after a mouse click in the list
// (after the click's own selection change); GetInt() is the row selected by
// the click, -1 for none.
wxDECLARE_EVENT(EVT_PICTURE_LIST_CLICK, wxCommandEvent);

class PictureListView : public wxListCtrl {
public:
    // `windowsPixelScale`: how many pixels of this layout one pixel of the
    // Windows layout is, across (see dialog_builder.h).
    PictureListView(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size,
                    const PictureList& list, double windowsPixelScale);
    ~PictureListView() override;

    // Shows the list's rows again and highlights its current row. Sends no
    // selection event.
    void showRows();
    // The row the user selected last, -1 for none.
    int selectedRow() const;

private:
    wxString OnGetItemText(long item, long column) const override;
    void onSelectionEvent(wxListEvent& event);
    void onMouseUp(wxMouseEvent& event);
    // Each column keeps its share of the list's width as on Windows, but is
    // never narrower than its heading and its longest text in this font;
    // "File name" takes the rest.
    void sizeColumns(double windowsPixelScale);
    // The room a text needs in a column beyond its own width.
    int textMargin() const;
    // The width of `text` in this list's font, "#" standing for any digit.
    int textWidth(const std::string& text) const;

    const PictureList& list_;
    bool quiet_ = false;
};

}  // namespace picarta::ui
