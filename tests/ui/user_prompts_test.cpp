/*
 * Checks how a Windows-style file filter, label and pattern pairs split by "|" and closed by "||",
 * becomes the toolkit's: the closing bars go, and outside Windows patterns gain an upper-case form
 * and "*.*" becomes "*", so that "ROM.GBA" matches there too.
 */
#include "user_prompts.h"

#include <gtest/gtest.h>

#include "main_dlg.h"

namespace picarta::ui {
namespace {

TEST(FileFilters, GiveTheToolkitTheFilterEntriesMatchingAsOnWindows) {
#ifdef __WXMSW__
    EXPECT_EQ(toolkitFilter("Gameboy Advance Rom (*.gba)|*.gba|All Files (*.*)|*.*||"),
              "Gameboy Advance Rom (*.gba)|*.gba|All Files (*.*)|*.*");
#else
    EXPECT_EQ(toolkitFilter("Gameboy Advance Rom (*.gba)|*.gba|All Files (*.*)|*.*||"),
              "Gameboy Advance Rom (*.gba)|*.gba;*.GBA|All Files (*.*)|*");
    EXPECT_EQ(toolkitFilter(OPEN_FILTER),
              "Supported files (*.bmp;*.gif;*.jpg;*.jpeg;*.png;*.ico;*.tif;*.tiff;*.tga;*.pcx)|"
              "*.bmp;*.BMP;*.gif;*.GIF;*.jpg;*.JPG;*.jpeg;*.JPEG;*.png;*.PNG;*.ico;*.ICO;*.tif;*.TIF;"
              "*.tiff;*.TIFF;*.tga;*.TGA;*.pcx;*.PCX|All Files (*.*)|*");
#endif
}

}  // namespace
}  // namespace picarta::ui
