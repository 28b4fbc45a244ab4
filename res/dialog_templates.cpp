/*
 * Holds the layout of the program's three dialogs as constant tables and looks up single controls
 * in them. Each table row gives a control's id, kind, text, position, size and style flags; a
 * dialog object then joins its table to an id, a title and an overall size. The tables are private
 * to this file, so other code reaches a row through a dialog object, either by walking its
 * controls or by asking findControl for an id. Nothing here changes at run time.
 */
#include "dialog_templates.h"

namespace picarta::res {
namespace {

using K = ControlKind;
// Marks the controls the user can reach with the Tab key. Labels, group boxes, frames, pictures
// and read-only fields go without it, and so do the spins, whose neighbouring edit field carries
// it instead.
constexpr unsigned TAB = STYLE_TABSTOP;

// Main window, 517 x 249.
constexpr ControlTemplate MAIN_CONTROLS[] = {
    {IDC_ADD, K::Button, "Add files...", 456, 6, 58, 15, TAB | STYLE_DEFAULT},
    {IDC_REMOVE, K::Button, "Remove entry", 456, 23, 58, 15, TAB},
    {IDC_CLEAR, K::Button, "Clear list", 456, 40, 58, 15, TAB},
    {IDC_LIST, K::ReportList, "", 0, 0, 450, 117,
     TAB | STYLE_BORDER | STYLE_SINGLE_SEL | STYLE_NO_SORT},
    {IDC_BUILD, K::Button, "Build GBA rom..", 456, 102, 58, 15, TAB},
    {IDC_SOURCE_PICTURE, K::Picture, "", 8, 130, 0, 0, STYLE_NONE},
    {IDC_STATIC, K::GroupBox, "Source", 2, 119, 172, 115, STYLE_NONE},
    {IDC_JPEG_OPTIONS, K::Button, "Jpeg options...", 456, 57, 58, 15, TAB},
    {IDC_DEST_PICTURE, K::Picture, "", 181, 130, 0, 0, STYLE_NONE},
    {IDC_STATIC, K::GroupBox, "Destination", 175, 119, 172, 115, STYLE_NONE},
    {IDC_STATIC, K::GroupBox, "Summary", 349, 119, 166, 115, STYLE_NONE},
    {IDC_STATIC, K::Label, "Width:", 390, 138, 30, 8, STYLE_RIGHT},
    {IDC_STATIC, K::Label, "Height:", 390, 156, 30, 8, STYLE_RIGHT},
    {IDC_STATIC, K::Label, "Source", 430, 126, 23, 8, STYLE_NONE},
    {IDC_STATIC, K::Label, "Destination", 465, 126, 37, 8, STYLE_NONE},
    {IDC_STATIC, K::Label, "Bpp:", 390, 174, 30, 8, STYLE_RIGHT},
    {IDC_SOURCE_WIDTH, K::Edit, "", 426, 138, 30, 12, STYLE_READONLY | STYLE_BORDER},
    {IDC_DEST_WIDTH, K::Edit, "", 468, 138, 30, 12, STYLE_READONLY | STYLE_BORDER},
    {IDC_SOURCE_HEIGHT, K::Edit, "", 426, 156, 30, 12, STYLE_READONLY | STYLE_BORDER},
    {IDC_DEST_HEIGHT, K::Edit, "", 468, 156, 30, 12, STYLE_READONLY | STYLE_BORDER},
    {IDC_SOURCE_BPP, K::Edit, "", 426, 174, 30, 12, STYLE_READONLY | STYLE_BORDER},
    {IDC_DEST_BPP, K::Edit, "", 468, 174, 30, 12, STYLE_READONLY | STYLE_BORDER},
    {IDC_STATIC, K::Label, "Resize type:", 353, 192, 40, 8, STYLE_RIGHT},
    {IDC_STATIC, K::Label, "Resize Alg:", 357, 204, 36, 8, STYLE_RIGHT},
    {IDC_STATIC, K::Label, "Jpeg quality:", 352, 219, 41, 8, STYLE_RIGHT},
    {IDC_RESIZE_TYPE, K::DropDown, "", 396, 192, 108, 60, TAB | STYLE_VSCROLL | STYLE_NO_SORT},
    {IDC_RESIZE_ALG, K::DropDown, "", 396, 204, 108, 60, TAB | STYLE_VSCROLL | STYLE_NO_SORT},
    {IDC_QUALITY, K::Edit, "", 396, 218, 23, 12, TAB | STYLE_DIGITS | STYLE_BORDER},
    {IDC_ROTATE, K::CheckBox, "Rotate", 478, 219, 35, 11, TAB},
    {IDC_STATUS, K::Edit, "", 2, 235, 513, 12, STYLE_READONLY | STYLE_BORDER},
    {IDC_UP, K::IconButton, "Up", 456, 74, 25, 12, TAB},
    {IDC_DOWN, K::IconButton, "Down", 456, 88, 25, 12, TAB},
    {IDC_STATIC, K::Label, "Gamma:", 421, 219, 27, 8, STYLE_RIGHT},
    {IDC_GAMMA, K::Edit, "", 449, 218, 24, 12, TAB | STYLE_BORDER | STYLE_AUTOHSCROLL},
    {IDC_STATIC, K::BlackFrame, "", 179, 128, 163, 102, STYLE_NONE},
    {IDC_STATIC, K::BlackFrame, "", 6, 128, 163, 102, STYLE_NONE},
};

// "Default Jpeg Options", 238 x 121.
constexpr ControlTemplate OPTIONS_CONTROLS[] = {
    {IDC_OK, K::Button, "OK", 174, 86, 60, 14, TAB | STYLE_DEFAULT},
    {IDC_CANCEL, K::Button, "Cancel", 174, 104, 60, 14, TAB},
    {IDC_OPT_RESIZE_TYPE, K::DropDown, "", 12, 12, 216, 43, TAB | STYLE_VSCROLL | STYLE_NO_SORT},
    {IDC_STATIC, K::GroupBox, "Resample Method", 6, 30, 168, 30, STYLE_NONE},
    {IDC_STATIC, K::GroupBox, "Images bigger than 240x160", 6, 0, 228, 30, STYLE_NONE},
    {IDC_STATIC, K::GroupBox, "Jpeg Quality", 180, 30, 54, 30, STYLE_NONE},
    {IDC_OPT_QUALITY, K::Edit, "", 186, 42, 39, 13, TAB | STYLE_BORDER | STYLE_AUTOHSCROLL},
    {IDC_OPT_QUALITY_SPIN, K::Spin, "", 222, 42, 11, 14, STYLE_NONE},
    {IDC_OPT_RESAMPLE, K::DropDown, "", 11, 41, 156, 38, TAB | STYLE_VSCROLL | STYLE_NO_SORT},
    {IDC_OPT_ROTATE, K::CheckBox, "Rotate image if Height > Width", 6, 106, 114, 9, TAB},
    {IDC_STATIC, K::GroupBox, "Gamma Correction", 6, 61, 144, 42, STYLE_NONE},
    {IDC_OPT_GAMMA, K::Edit, "", 9, 79, 39, 13, TAB | STYLE_BORDER | STYLE_AUTOHSCROLL},
    {IDC_OPT_GAMMA_SPIN, K::Spin, "", 39, 73, 11, 14, STYLE_NONE},
    {IDC_STATIC, K::Label, "   0: GBA emulator", 72, 72, 60, 8, STYLE_NONE},
    {IDC_STATIC, K::Label, "4-8: GBA SP", 71, 80, 60, 8, STYLE_NONE},
    {IDC_STATIC, K::Label, "10-15: Standard GBA", 63, 88, 73, 8, STYLE_NONE},
    {IDC_OPT_FACTORY, K::Button, "Factory Settings", 174, 66, 60, 16, TAB},
};

// "About Picarta", 235 x 59. There is no home page to show, so the last
// label names the project instead of giving an address.
constexpr ControlTemplate ABOUT_CONTROLS[] = {
    {IDC_STATIC, K::Label, "Picarta V " PICARTA_VERSION_SHORT, 40, 10, 133, 8, STYLE_NONE},
    {IDC_STATIC, K::Label, "Copyright (C) 2026 The Picarta authors", 40, 25, 119, 8, STYLE_NONE},
    {IDC_OK, K::Button, "OK", 178, 7, 50, 16, TAB | STYLE_DEFAULT},
    {IDC_STATIC, K::Label, "Pictures for the Game Boy Advance", 48, 38, 101, 10, STYLE_NONE},
};

}  // namespace

// The size has to hold every row of the table: the right-hand buttons end at 456 + 58 = 514 of
// 517, the status line at 235 + 12 = 247 of 249. The drop-downs reach further (204 + 60 = 264)
// because a Windows dialog template counts the opened list in their height. Both pictures have
// size 0 x 0 and sit 2 units inside their black frames (8, 130 against 6, 128), so a frame and its
// picture must move together. The version macro must be a string literal, since it is joined to
// the title by literal concatenation.
const DialogTemplate MAIN_DIALOG{IDD_PICARTA_DIALOG, "Picarta V" PICARTA_VERSION_SHORT, 517, 249,
                                 MAIN_CONTROLS};
// The lowest control, Cancel, ends at 104 + 14 = 118 of 121, so a further row needs a taller
// dialog.
const DialogTemplate OPTIONS_DIALOG{IDD_OPTIONS, "Default Jpeg Options", 238, 121, OPTIONS_CONTROLS};
// Shares IDC_OK with the options dialog: an id identifies a control only together with its dialog.
const DialogTemplate ABOUT_DIALOG{IDD_ABOUTBOX, "About Picarta", 235, 59, ABOUT_CONTROLS};

// Returns a pointer to the row itself, not to a copy, so the caller must not free it.
const ControlTemplate* findControl(const DialogTemplate& dialog, int id) {
    // The first match in table order wins. That matters for IDC_STATIC, the one id name the tables
    // repeat: asked for it in the main dialog, the search yields the "Source" group box and never
    // the later labels or frames.
    for (const ControlTemplate& control : dialog.controls)
        if (control.id == id) return &control;
    // An id that belongs to another dialog ends here as well, so callers have to expect null.
    return nullptr;
}

}  // namespace picarta::res
