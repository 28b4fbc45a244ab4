// handheld_screen.h, the desktop's view of what the handheld shows, against
// the handheld itself: the emulator's screen of the same cartridge image.
#include <gtest/gtest.h>

#include "handheld_screen.h"
#include "jpeg_reference.h"
#include "viewer_harness.h"

using namespace picarta::test;
namespace gba = picarta::gba;
namespace handheld = picarta::handheld;

namespace {

// Pictures of every kind the screen takes: placed on black, cropped, grey,
// RGB, progressive, refused with a message, and a last one cut short.
std::vector<std::vector<uint8_t>> handful() {
    JpegOptions grey, rgb, progressive, arithmetic;
    grey.grey = true;
    rgb.rgb = true;
    progressive.progressive = true;
    arithmetic.arithmetic = true;
    std::vector<uint8_t> cut = encodeJpeg(makeTestPicture(240, 160, 6), 240, 160, JpegOptions{});
    // Keeps the first two thirds, so the stream loses the end of its picture data and its end
    // marker.
    cut.resize(cut.size() * 2 / 3);
    return {encodeJpeg(makeTestPicture(240, 160, 1), 240, 160, JpegOptions{}),
            encodeJpeg(makeTestPicture(101, 75, 2), 101, 75, JpegOptions{}),
            encodeJpeg(makeTestPicture(300, 200, 3), 300, 200, grey),
            encodeJpeg(makeTestPicture(160, 112, 4), 160, 112, rgb),
            encodeJpeg(makeTestPicture(240, 160, 5), 240, 160, progressive),
            encodeJpeg(makeTestPicture(32, 32, 6), 32, 32, arithmetic),
            cut};
}

// Walks the emulated viewer and the desktop's view through the same image in step, comparing whole
// screens, so messages have to match to the pixel as well as pictures.
TEST(HandheldScreen, IsTheEmulatorsScreenToThePixel) {
    const std::vector<uint8_t> image = assembleCartridge(viewerProgram(), handful());
    ASSERT_EQ(handheld::pictureCount(image.data(), image.size()), 7u);
    ViewerDriver viewer;
    ASSERT_TRUE(viewer.boot(image));
    int messages = 0;
    for (uint32_t i = 0; i < 7; ++i) {
        if (i > 0) {
            // The viewer boots on picture 0, so one press of Right for each later i keeps its
            // index equal to i.
            ASSERT_TRUE(viewer.step(gba::KEY_RIGHT, 120)) << "picture " << i;
        }
        const std::vector<uint16_t> screen = handheld::screen(image.data(), image.size(), i);
        ASSERT_EQ(screen.size(), size_t(handheld::SCREEN_WIDTH) * handheld::SCREEN_HEIGHT);
        EXPECT_EQ(viewer.screen(), screen) << "picture " << i;
        // Adds 1 for each nonzero result; pictures 5 and 6 are the two expected to be refused.
        messages += viewer.status().result != 0;
    }
    EXPECT_EQ(messages, 2) << "the arithmetic-coded picture and the cut one";
    // Index 7 is one past the last of seven. An empty vector tells this apart from a message,
    // which fills a whole screen.
    EXPECT_TRUE(handheld::screen(image.data(), image.size(), 7).empty()) << "past the last";
}

TEST(HandheldScreen, ShowsNoPicturesForAnEmptyOrMissingTable) {
    // A table with no entries, the viewer program with no table after it, and no bytes at all.
    const std::vector<uint8_t> images[] = {assembleCartridge(viewerProgram(), {}), viewerProgram(),
                                           {}};
    for (const std::vector<uint8_t>& image : images) {
        EXPECT_EQ(handheld::pictureCount(image.data(), image.size()), 0u);
        const std::vector<uint16_t> screen = handheld::screen(image.data(), image.size(), 0);
        ViewerDriver viewer;
        // An image of no bytes cannot be booted, so for that one only the desktop's view is
        // checked.
        if (!image.empty()) {
            ASSERT_TRUE(viewer.boot(image));
            EXPECT_EQ(viewer.status().result, VIEWER_NO_PICTURES);
            EXPECT_EQ(viewer.screen(), screen);
        }
        // Looks for the message's white pixels in rows 60 to 100, because two equally blank
        // screens would pass the comparison above.
        EXPECT_GT(whitePixels(screen, 60, 100), 30) << "\"No pictures\"";
    }
}

}  // namespace
