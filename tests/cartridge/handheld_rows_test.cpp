// What the window shows of a row as on the handheld, against the screens
// of the cartridge image the build makes of the same list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "build_fakes.h"
#include "build_run.h"
#include "handheld_view.h"
#include "picture_fixtures.h"
#include "picture_list.h"
#include "preview.h"
#include "test_support.h"

namespace picarta {
namespace {

TEST(HandheldRows, EachRowShowsAsItsPictureOfTheBuiltCartridge) {
    test::ScratchDir dir;
    std::vector<std::string> paths = test::writeAssortedPictures(dir.path().string());
    // Copied as it is; and two that the build shrinks from their rows as
    // they are decoded, where the window loads them whole.
    test::writeJpegFixture(dir.file("ok.jpg"), 240, 160, 80, 11);
    test::writeJpegFixture(dir.file("large.jpg"), 640, 480, 90, 12);
    test::writePngFixture(dir.file("large.png"), 500, 400, 13);
    for (const char* name : {"ok.jpg", "large.jpg", "large.png"}) paths.push_back(dir.file(name));
    PictureList list;
    list.addSelectedFiles(paths, FACTORY_SETTINGS);
    ASSERT_EQ(list.rowCount(), int(paths.size()));
    // Settings of every kind across the rows.
    const std::vector<PictureSettings> settings = test::everyConversionSetting();
    for (int row = 0; row < list.rowCount(); ++row) {
        list.setCurrentRow(row);
        const PictureSettings& s = settings[size_t(row) * 5 % settings.size()];
        list.setCurrentResizeType(s.resizeType);
        list.setCurrentResampleMethod(s.resampleMethod);
        list.setCurrentGamma(s.gammaStep);
        list.setCurrentQuality(uint32_t(15 + 12 * row));
    }
    int copied = 0;
    for (const PictureEntry& row : list.rows()) copied += row.status == STATUS_OK;
    ASSERT_GT(copied, 0);

    bool busy = false;
    test::FakeFrontEnd frontEnd(busy);
    frontEnd.output = dir.file("show.gba");
    test::writeFile(dir.file("main.bin"), test::viewerStandIn(3000));
    BuildOptions options;
    options.viewerPath = dir.file("main.bin");
    ASSERT_EQ(runBuild(list, frontEnd, busy, options).outcome, BuildOutcome::Succeeded);
    const std::vector<uint8_t> image = test::readFile(dir.file("show.gba"));
    ASSERT_EQ(handheldPictureCount(image), uint32_t(list.rowCount()));

    for (int i = 0; i < list.rowCount(); ++i) {
        const PictureEntry& row = list.row(i);
        SCOPED_TRACE(row.path + " (" + row.status + ")");
        const PreviewPictures preview = makePreview(row.path, row.settings);
        const HandheldScreen screen = handheldScreenOfRow(row, preview.destination, uint32_t(i));
        ASSERT_EQ(screen.size(), size_t(SCREEN_WIDTH) * SCREEN_HEIGHT);
        EXPECT_EQ(screen, handheldScreenOfImage(image, uint32_t(i)));
    }
}

}  // namespace
}  // namespace picarta
