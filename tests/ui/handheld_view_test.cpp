// "Show as on the handheld": off at the start, so that the destination area
// shows the converted picture; on, it shows exactly what the handheld will
// (the picture saved at the row's quality, or a copied row's own file,
// decoded by the viewer's own decoder), kept previews included; and back.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <wx/menu.h>

#include "dialog_templates.h"
#include "frame_features.h"
#include "gui_test_support.h"
#include "handheld_view.h"
#include "main_dlg.h"
#include "picture_area.h"
#include "picture_fixtures.h"
#include "preview.h"
#include "test_support.h"

namespace picarta::ui {
namespace {

using namespace res;

// The RGB bytes a bitmap shows, rows top first; none for no bitmap.
std::vector<uint8_t> pixelsOf(const wxBitmap& bitmap) {
    if (!bitmap.IsOk()) return {};
    const wxImage image = bitmap.ConvertToImage();
    return {image.GetData(), image.GetData() + size_t(image.GetWidth()) * image.GetHeight() * 3};
}

std::vector<uint8_t> pixelsOf(const Picture& picture) { return picture.raster().pixels; }

std::vector<uint8_t> handheldPixels(const HandheldScreen& screen) {
    return pixelsOf(pictureOfHandheldScreen(screen));
}

struct HandheldViewTest : test::MainWindowFixture {
    std::string jpeg(const std::string& name, int width, int height, int seed) {
        const std::string path = dir.file(name);
        test::writeJpegFixture(path, width, height, 90, seed);
        return path;
    }
    void add(const std::vector<std::string>& paths) {
        prompts.openAnswers.push_back(paths);
        test::click(window, IDC_ADD);
        ASSERT_EQ(window->pictureList().rowCount(), int(paths.size()));
    }
    // The item chosen as the user chooses it: from the right-click menu, or
    // from the window menu on Windows.
    void chooseHandheldView() {
#ifdef __WXMSW__
        window->onWindowMenuCommand(IDM_HANDHELD_VIEW);
#else
        wxCommandEvent choose(wxEVT_MENU, IDM_HANDHELD_VIEW);
        window->GetEventHandler()->ProcessEvent(choose);
#endif
    }
    bool checked() { return handheldViewChecked(*window, window->contextMenu()); }
    std::vector<uint8_t> destination() {
        return pixelsOf(test::control<PictureArea>(window, IDC_DEST_PICTURE)->GetBitmap());
    }
    // Row `row`'s picture converted, as a fresh preview makes it.
    Picture converted(int row) {
        const PictureEntry& entry = window->pictureList().row(row);
        return makePreview(entry.path, entry.settings).destination;
    }
};

TEST_F(HandheldViewTest, TheItemStandsBeforeTheAboutEntryUnchecked) {
    EXPECT_FALSE(window->handheldView());
    EXPECT_FALSE(checked());
#ifndef __WXMSW__
    const wxMenu* menu = window->contextMenu();
    ASSERT_NE(menu, nullptr);
    const wxMenuItem* item = menu->FindItem(IDM_HANDHELD_VIEW);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->IsCheckable());
    EXPECT_EQ(item->GetItemLabel(), "Show as on the handheld");
    ASSERT_EQ(menu->GetMenuItemCount(), 3u);
    EXPECT_EQ(menu->FindItemByPosition(0)->GetId(), IDM_HANDHELD_VIEW);
    EXPECT_TRUE(menu->FindItemByPosition(1)->IsSeparator());
    EXPECT_EQ(menu->FindItemByPosition(2)->GetId(), IDM_ABOUTBOX);
#else
    // The window menu: ..., separator, the item, separator, About.
    HMENU systemMenu = ::GetSystemMenu(HWND(window->GetHWND()), FALSE);
    ASSERT_NE(systemMenu, nullptr);
    const int count = ::GetMenuItemCount(systemMenu);
    ASSERT_GE(count, 4);
    EXPECT_EQ(::GetMenuItemID(systemMenu, count - 3), UINT(IDM_HANDHELD_VIEW));
    wchar_t label[64] = {};
    ::GetMenuStringW(systemMenu, count - 3, label, 64, MF_BYPOSITION);
    EXPECT_EQ(wxString(label), "Show as on the handheld");
    EXPECT_EQ(::GetMenuItemID(systemMenu, count - 1), UINT(IDM_ABOUTBOX));
#endif
    // Every command of its block toggles it; none opens the about box.
    for (int id : {IDM_HANDHELD_VIEW, IDM_HANDHELD_VIEW + 15}) {
        window->onWindowMenuCommand(id);
        EXPECT_TRUE(window->handheldView()) << id;
        EXPECT_TRUE(checked()) << id;
        window->onWindowMenuCommand(id);
        EXPECT_FALSE(window->handheldView()) << id;
        EXPECT_FALSE(checked()) << id;
    }
}

TEST_F(HandheldViewTest, TheDestinationShowsTheHandheldsScreenAtTheRowsQualityAndBack) {
    add({jpeg("photo.jpg", 640, 480, 1)});
    clickRow(0);
    const Picture picture = converted(0);
    ASSERT_TRUE(picture.IsValid());
    EXPECT_EQ(destination(), pixelsOf(picture)) << "off: as converted";

    chooseHandheldView();
    EXPECT_TRUE(window->handheldView());
    EXPECT_TRUE(checked());
    const std::vector<uint8_t> at85 = handheldPixels(handheldScreenOfConverted(picture, 85, 0));
    EXPECT_EQ(destination(), at85);
    EXPECT_NE(at85, pixelsOf(picture)) << "the handheld's 15 bits and dither show";
    EXPECT_EQ(summaryTexts(), (std::vector<std::string>{"640", "480", "24", "240", "160", "24"}))
        << "the summary is the converted picture's";

    // On, the quality shows at once, and the panel keeps what was typed.
    test::type(window, IDC_QUALITY, "150");
    EXPECT_EQ(destination(), handheldPixels(handheldScreenOfConverted(picture, 99, 0)));
    EXPECT_EQ(test::text(window, IDC_QUALITY), "150");
    test::type(window, IDC_QUALITY, "10");
    const std::vector<uint8_t> at10 = handheldPixels(handheldScreenOfConverted(picture, 10, 0));
    EXPECT_EQ(destination(), at10);
    EXPECT_NE(at10, at85);

    chooseHandheldView();
    EXPECT_FALSE(window->handheldView());
    EXPECT_FALSE(checked());
    EXPECT_EQ(destination(), pixelsOf(picture)) << "off again: as converted";
    // Off, the quality plays no part.
    test::type(window, IDC_QUALITY, "90");
    EXPECT_EQ(destination(), pixelsOf(picture));
}

TEST_F(HandheldViewTest, ACopiedRowShowsItsOwnFileAndAMessageNamesItsPlace) {
    const std::string copied = jpeg("ok.jpg", 240, 160, 2);
    add({jpeg("wide.jpg", 320, 200, 3), copied});
    ASSERT_EQ(window->pictureList().row(1).status, STATUS_OK);
    chooseHandheldView();
    clickRow(1);
    EXPECT_EQ(destination(), handheldPixels(handheldScreenOfStream(test::readFile(copied), 1)));
    clickRow(0);
    EXPECT_EQ(destination(), handheldPixels(handheldScreenOfConverted(converted(0), 85, 0)));

    // A copied file cut short since it was added: the handheld's message,
    // "Picture 2: ...", in its place.
    std::vector<uint8_t> bytes = test::readFile(copied);
    bytes.resize(bytes.size() / 2);
    test::writeFile(copied, bytes);
    clickRow(1);
    const HandheldScreen message = handheldScreenOfStream(bytes, 1);
    EXPECT_EQ(destination(), handheldPixels(message));
    EXPECT_NE(message, handheldScreenOfStream(bytes, 0));
}

// Kept previews hold the converted picture only: with the item on, a click
// that takes a kept preview shows the handheld's screen, never the kept
// picture, and a change that misses the cache does the same.
TEST_F(HandheldViewTest, KeptPreviewsGiveTheHandheldsScreenToo) {
    window->setJobs(2);
    add({jpeg("a.jpg", 320, 240, 4), jpeg("b.jpg", 300, 250, 5)});
    ASSERT_EQ(window->previewCache().previewsKept(), 2u);
    chooseHandheldView();
    const size_t hitsBefore = window->previewCache().hits();
    clickRow(1);
    EXPECT_EQ(window->previewCache().hits(), hitsBefore + 1) << "the kept preview was taken";
    EXPECT_EQ(destination(), handheldPixels(handheldScreenOfConverted(converted(1), 85, 1)));

    const size_t missesBefore = window->previewCache().misses();
    test::choose(window, IDC_RESIZE_TYPE, RESIZE_FIT);
    EXPECT_EQ(window->previewCache().misses(), missesBefore + 1);
    const Picture fitted = converted(1);
    EXPECT_EQ(fitted.GetHeight(), 160u);
    EXPECT_LT(fitted.GetWidth(), 240u);
    EXPECT_EQ(destination(), handheldPixels(handheldScreenOfConverted(fitted, 85, 1)));

    chooseHandheldView();
    clickRow(1);
    EXPECT_EQ(destination(), pixelsOf(fitted));
}

}  // namespace
}  // namespace picarta::ui
