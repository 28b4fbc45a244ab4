#include "picture_list_view.h"

namespace picarta::ui {

wxDEFINE_EVENT(EVT_PICTURE_LIST_CLICK, wxCommandEvent);

namespace {

const wxEventTypeTag<wxListEvent> SELECTION_EVENTS[] = {
    wxEVT_LIST_ITEM_SELECTED, wxEVT_LIST_ITEM_DESELECTED, wxEVT_LIST_ITEM_FOCUSED};

}  // namespace

PictureListView::PictureListView(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size,
                                 const PictureList& list)
    : wxListCtrl(parent, id, pos, size,
                 wxLC_REPORT | wxLC_VIRTUAL | wxLC_SINGLE_SEL | wxBORDER_SUNKEN),
      list_(list) {
    struct Column {
        const char* heading;
        int width;
    };
    constexpr Column columns[] = {{"File name", 310}, {"Size", 60},   {"Width", 50},
                                  {"Height", 50},     {"Format", 50}, {"Status", 70}};
    for (int i = 0; i < 6; ++i) AppendColumn(columns[i].heading, wxLIST_FORMAT_LEFT, columns[i].width);
    // Selection changes made by showRows() are not the user's.
    for (auto type : SELECTION_EVENTS) Bind(type, &PictureListView::onSelectionEvent, this);
    // The generic list draws its rows in a child window, which gets the mouse.
    Bind(wxEVT_LEFT_UP, &PictureListView::onMouseUp, this);
    for (wxWindow* child : GetChildren()) child->Bind(wxEVT_LEFT_UP, &PictureListView::onMouseUp, this);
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
