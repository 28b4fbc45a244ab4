#include "picture_list_view.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <wx/settings.h>

#include "format_codes.h"
#include "format_labels.h"
#include "picture_limits.h"

namespace picarta::ui {

wxDEFINE_EVENT(EVT_PICTURE_LIST_CLICK, wxCommandEvent);

namespace {

const wxEventTypeTag<wxListEvent> SELECTION_EVENTS[] = {
    wxEVT_LIST_ITEM_SELECTED, wxEVT_LIST_ITEM_DESELECTED, wxEVT_LIST_ITEM_FOCUSED};

// The columns: heading, width in pixels of the Windows layout, and the
// longest texts of fixed form a cell may hold ("#" for any digit).
struct ListColumn {
    const char* heading;
    int windowsWidth;
    std::vector<std::string> longestTexts;
};

const std::vector<ListColumn>& listColumns() {
    static const std::vector<ListColumn> columns = [] {
        std::vector<std::string> formats;
        for (int code = FORMAT_NONE; code <= FORMAT_WMF; ++code) formats.push_back(formatLabelForCode(code));
        // Any size a picture file may have; sides of up to 5 digits.
        const std::string sizeDigits(std::to_string(MAX_PICTURE_FILE_BYTES).size(), '#');
        return std::vector<ListColumn>{{"File name", 310, {}},
                                       {"Size", 60, {sizeDigits}},
                                       {"Width", 50, {"#####"}},
                                       {"Height", 50, {"#####"}},
                                       {"Format", 50, formats},
                                       {"Status", 70, {STATUS_OK, STATUS_PROCESS}}};
    }();
    return columns;
}

}  // namespace

PictureListView::PictureListView(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size,
                                 const PictureList& list, double windowsPixelScale)
    : wxListCtrl(parent, id, pos, size,
                 wxLC_REPORT | wxLC_VIRTUAL | wxLC_SINGLE_SEL | wxBORDER_SUNKEN),
      list_(list) {
    for (const ListColumn& column : listColumns())
        AppendColumn(column.heading, wxLIST_FORMAT_LEFT, column.windowsWidth);
    sizeColumns(windowsPixelScale);
    // Selection changes made by showRows() are not the user's.
    for (auto type : SELECTION_EVENTS) Bind(type, &PictureListView::onSelectionEvent, this);
    // The generic list draws its rows in a child window, which gets the mouse.
    Bind(wxEVT_LEFT_UP, &PictureListView::onMouseUp, this);
    for (wxWindow* child : GetChildren()) child->Bind(wxEVT_LEFT_UP, &PictureListView::onMouseUp, this);
}

int PictureListView::textMargin() const {
    // Both the native list and the generic one leave a few pixels on each
    // side of a cell's or heading's text; four average characters cover them.
    return 4 * GetCharWidth();
}

int PictureListView::textWidth(const std::string& text) const {
    // "#" is a digit: the widest of this font's.
    wxString widestDigit = "0";
    for (char digit = '1'; digit <= '9'; ++digit)
        if (GetTextExtent(wxString(digit)).x > GetTextExtent(widestDigit).x) widestDigit = wxString(digit);
    wxString shown = wxString::FromUTF8(text);
    shown.Replace("#", widestDigit);
    return GetTextExtent(shown).x;
}

void PictureListView::sizeColumns(double windowsPixelScale) {
    // Each column keeps the share of the list it has on Windows and is never
    // narrower than its heading and its longest text; the file name takes
    // the rest, less room for the scroll bar, so that no column is hidden.
    const std::vector<ListColumn>& columns = listColumns();
    int others = 0;
    for (size_t i = 1; i < columns.size(); ++i) {
        int width = int(std::lround(columns[i].windowsWidth * windowsPixelScale));
        width = std::max(width, textWidth(columns[i].heading) + textMargin());
        for (const std::string& text : columns[i].longestTexts)
            width = std::max(width, textWidth(text) + textMargin());
        SetColumnWidth(int(i), width);
        others += width;
    }
    const int room = GetClientSize().x - wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this);
    SetColumnWidth(0, std::max(room - others, textWidth(columns[0].heading) + textMargin()));
}

PictureListView::~PictureListView() {
    // The base class still sends selection events while it takes its rows
    // down, when this part of the object is already gone.
    for (auto type : SELECTION_EVENTS) Unbind(type, &PictureListView::onSelectionEvent, this);
}

void PictureListView::onSelectionEvent(wxListEvent& event) {
    if (!quiet_) event.Skip();
}

void PictureListView::onMouseUp(wxMouseEvent& event) {
    event.Skip();
    auto* click = new wxCommandEvent(EVT_PICTURE_LIST_CLICK, GetId());
    click->SetEventObject(this);
    // The row under the click, taken now: the window may move the selection
    // again before the queued event is handled.
    click->SetInt(selectedRow());
    GetParent()->GetEventHandler()->QueueEvent(click);
}

wxString PictureListView::OnGetItemText(long item, long column) const {
    if (item < 0 || item >= list_.rowCount()) return wxString();
    const PictureEntry& entry = list_.row(int(item));
    const std::string* cells[] = {&entry.path,       &entry.sizeText,    &entry.widthText,
                                  &entry.heightText, &entry.formatLabel, &entry.status};
    return column >= 0 && column < 6 ? wxString::FromUTF8(*cells[column]) : wxString();
}

void PictureListView::showRows() {
    quiet_ = true;
    // A new count makes the list lay its rows out again, and until then it
    // paints none: it is laid out at once here, not when the window is next
    // idle, which a long operation may put off.
    if (GetItemCount() != list_.rowCount()) SetItemCount(list_.rowCount());
    const int current = list_.currentRow();
    for (long item = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); item != -1;
         item = GetNextItem(item, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        if (item != current) SetItemState(item, 0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    if (current >= 0) {
        SetItemState(current, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                     wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        EnsureVisible(current);
    }
    Refresh();
    Update();
    quiet_ = false;
}

int PictureListView::selectedRow() const {
    const long item = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    return item >= 0 && item < list_.rowCount() ? int(item) : -1;
}

}  // namespace picarta::ui
