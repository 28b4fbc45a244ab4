#pragma once
// The program's dialog templates as data: every control with its id, kind,
// text, position and size in dialog units and its style. Creation order is
// the order of the arrays, which is also the Tab order. No toolkit header
// here: ui/dialog_builder turns a template into windows.

#include <span>

namespace picarta::res {

enum class ControlKind {
    Button,      // push button
    IconButton,  // push button showing an icon instead of its text
    Label,
    GroupBox,
    BlackFrame,  // thin black rectangle, draws nothing inside; around a picture
                 // it holds the picture, with the template's margin on every side
    Picture,     // holds a 240 x 160 picture in pixels, one for one, from its
                 // top-left corner; the template size is 0 x 0
    Edit,        // single-line edit field
    Spin,        // up/down arrows stepping the edit field created just before it
    DropDown,    // drop-down list without typing; the height includes the open list
    CheckBox,
    ReportList,  // list view in report mode
};

enum Style : unsigned {
    STYLE_NONE = 0,
    STYLE_TABSTOP = 1u << 0,
    STYLE_DEFAULT = 1u << 1,    // the default push button (Enter)
    STYLE_RIGHT = 1u << 2,      // right-aligned label text
    STYLE_READONLY = 1u << 3,   // edit field the user cannot change
    STYLE_DIGITS = 1u << 4,     // edit field taking digits only
    STYLE_BORDER = 1u << 5,
    STYLE_AUTOHSCROLL = 1u << 6,
    STYLE_VSCROLL = 1u << 7,
    STYLE_SINGLE_SEL = 1u << 8,
    STYLE_NO_SORT = 1u << 9,
};

struct ControlTemplate {
    int id;  // -1 for a static control nobody addresses
    ControlKind kind;
    const char* text;
    int x, y, width, height;  // dialog units
    unsigned style;
};

struct DialogTemplate {
    int id;
    const char* caption;
    int width, height;  // dialog units, for an 8-point dialog font
    std::span<const ControlTemplate> controls;
};

// Dialog and resource ids.
inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr int IDS_ABOUTBOX = 101;
inline constexpr int IDD_PICARTA_DIALOG = 102;
inline constexpr int IDR_MAINFRAME = 128;
inline constexpr int IDD_OPTIONS = 129;
inline constexpr int IDI_UP = 130;
inline constexpr int IDI_DOWN = 131;
inline constexpr int IDM_ABOUTBOX = 0x0010;
// The window menu takes commands in steps of 16: the low four bits are the
// system's.
inline constexpr int IDM_HANDHELD_VIEW = 0x0020;

// Control ids; 1 and 2 are the toolkit's OK and Cancel.
inline constexpr int IDC_STATIC = -1;
inline constexpr int IDC_OK = 1;
inline constexpr int IDC_CANCEL = 2;

// Main window.
inline constexpr int IDC_ADD = 1001;
inline constexpr int IDC_REMOVE = 1002;
inline constexpr int IDC_CLEAR = 1003;
inline constexpr int IDC_JPEG_OPTIONS = 1004;
inline constexpr int IDC_LIST = 1006;
inline constexpr int IDC_BUILD = 1008;
inline constexpr int IDC_SOURCE_PICTURE = 1010;
inline constexpr int IDC_DEST_PICTURE = 1011;
inline constexpr int IDC_RESIZE_TYPE = 1014;
inline constexpr int IDC_RESIZE_ALG = 1015;
inline constexpr int IDC_SOURCE_WIDTH = 1017;
inline constexpr int IDC_QUALITY = 1018;
inline constexpr int IDC_DEST_WIDTH = 1019;
inline constexpr int IDC_SOURCE_HEIGHT = 1020;
inline constexpr int IDC_DEST_HEIGHT = 1021;
inline constexpr int IDC_SOURCE_BPP = 1022;
inline constexpr int IDC_DEST_BPP = 1023;
inline constexpr int IDC_ROTATE = 1024;
inline constexpr int IDC_STATUS = 1025;
inline constexpr int IDC_UP = 1026;
inline constexpr int IDC_DOWN = 1027;
inline constexpr int IDC_GAMMA = 1028;

// Default options dialog (its own numbering).
inline constexpr int IDC_OPT_FACTORY = 1001;
inline constexpr int IDC_OPT_RESIZE_TYPE = 1014;
inline constexpr int IDC_OPT_RESAMPLE = 1015;
inline constexpr int IDC_OPT_QUALITY_SPIN = 1016;
inline constexpr int IDC_OPT_QUALITY = 1017;
inline constexpr int IDC_OPT_GAMMA = 1018;
inline constexpr int IDC_OPT_ROTATE = 1019;
inline constexpr int IDC_OPT_GAMMA_SPIN = 1020;

inline constexpr const char* ABOUT_MENU_TEXT = "&About Picarta...";  // string 101
inline constexpr const char* HANDHELD_VIEW_MENU_TEXT = "Show as on the handheld";

extern const DialogTemplate MAIN_DIALOG;
extern const DialogTemplate OPTIONS_DIALOG;
extern const DialogTemplate ABOUT_DIALOG;

// The first control with `id`, or nullptr.
const ControlTemplate* findControl(const DialogTemplate& dialog, int id);

}  // namespace picarta::res
