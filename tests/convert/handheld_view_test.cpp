// What the handheld will show of one picture: a stream shown as a picture of
// a cartridge, a converted picture saved as the build saves it, a row, and
// the screen widened to 8 bits a channel.
#include "handheld_view.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "picture_builders.h"
#include "picture_fixtures.h"
#include "picture_list.h"
#include "test_support.h"
#include "viewer_check.h"

namespace picarta {
namespace {

using test::JpegCoding;

constexpr size_t SCREEN_PIXELS = size_t(SCREEN_WIDTH) * SCREEN_HEIGHT;

// Streams of every kind the screen takes: full screen, placed on black,
// cut short (a message), cropped grey, refused (a message) and progressive.
std::vector<std::vector<uint8_t>> handful() {
    return {test::jpegFixtureBytes(240, 160, JpegCoding::baseline, 85, 1),
            test::jpegFixtureBytes(100, 60, JpegCoding::baseline, 85, 2),
            test::cutJpeg(test::jpegFixtureBytes(240, 160, JpegCoding::baseline, 85, 3), 60),
            test::jpegFixtureBytes(320, 200, JpegCoding::grey, 85, 4),
            test::jpegFixtureBytes(64, 48, JpegCoding::arithmetic, 85, 5),
            test::jpegFixtureBytes(240, 160, JpegCoding::progressive, 85, 6)};
}

// The stream saved as the build saves a converted picture: 24 bits, the
// quality clamped to 1-99, baseline.
std::vector<uint8_t> savedAsTheBuildDoes(Picture picture, uint32_t quality) {
    if (picture.GetBpp() != 24) {
        EXPECT_TRUE(picture.IncreaseBpp(24));
    }
    picture.SetJpegQuality(uint8_t(clampJpegQuality(quality)));
    std::vector<uint8_t> stream;
    EXPECT_TRUE(picture.SaveToMemory(stream, FORMAT_JPEG));
    return stream;
}

Picture greyPalettePicture(uint32_t width, uint32_t height) {
    RasterImage raster;
    std::string error;
    EXPECT_TRUE(allocateRaster(raster, width, height, 8, false, error)) << error;
    for (uint32_t i = 0; i < 256; ++i) raster.palette[i] = {uint8_t(i), uint8_t(i), uint8_t(i)};
    for (size_t i = 0; i < raster.pixels.size(); ++i) raster.pixels[i] = uint8_t(i * 7 / 5);
    Picture picture;
    picture.assign(std::move(raster), FORMAT_GIF);
    return picture;
}

TEST(HandheldView, AStreamShowsAsItsPictureOfACartridgeDoes) {
    const std::vector<std::vector<uint8_t>> streams = handful();
    const std::vector<uint8_t> image = test::assembleCartridge({}, streams);
    ASSERT_EQ(handheldPictureCount(image), streams.size());
    for (uint32_t i = 0; i < streams.size(); ++i) {
        SCOPED_TRACE("picture " + std::to_string(i + 1));
        const HandheldScreen expected = handheldScreenOfImage(image, i);
        ASSERT_EQ(expected.size(), SCREEN_PIXELS);
        EXPECT_EQ(handheldScreenOfStream(streams[i], i), expected);
    }
    // The message names the picture by its place: "Picture 3: ...".
    EXPECT_NE(handheldScreenOfStream(streams[2], 0), handheldScreenOfStream(streams[2], 2));
    // A picture on its own is picture 1 of a cartridge of one.
    const std::vector<uint8_t> single = test::assembleCartridge({}, {streams[2]});
    EXPECT_EQ(handheldScreenOfStream(streams[2]), handheldScreenOfImage(single, 0));
}

TEST(HandheldView, NothingToShowGivesAnEmptyScreen) {
    const std::vector<uint8_t> stream = handful().front();
    EXPECT_TRUE(handheldScreenOfStream({}, 0).empty());
    EXPECT_TRUE(handheldScreenOfStream(stream, MAX_PICTURES).empty());
    EXPECT_TRUE(handheldScreenOfConverted(Picture(), 85).empty());
    const std::vector<uint8_t> image = test::assembleCartridge({}, {stream});
    EXPECT_TRUE(handheldScreenOfImage(image, 1).empty()) << "past the last picture";
    // An image without a table shows "No pictures", as the handheld does.
    const std::vector<uint8_t> noTable(0x8000, 0);
    EXPECT_EQ(handheldPictureCount(noTable), 0u);
    EXPECT_EQ(handheldScreenOfImage(noTable, 0).size(), SCREEN_PIXELS);
}

TEST(HandheldView, AConvertedPictureIsSavedAtItsQualityAsTheBuildSavesIt) {
    const Picture photo = test::makeCoordinatePicture(SCREEN_WIDTH, SCREEN_HEIGHT);
    const Picture fitted = test::makeCoordinatePicture(SCREEN_WIDTH, 128);
    const Picture grey = greyPalettePicture(SCREEN_WIDTH, SCREEN_HEIGHT);
    struct Case {
        const char* name;
        const Picture& picture;
        uint32_t quality, savedAt;
    } cases[] = {
        {"24-bit at 85", photo, 85, 85},  {"24-bit at 10", photo, 10, 10},
        {"quality 0 is 1", photo, 0, 1},  {"quality 150 is 99", photo, 150, 99},
        {"fitted, on black", fitted, 85, 85}, {"indexed, raised to 24 bits", grey, 60, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HandheldScreen screen = handheldScreenOfConverted(c.picture, c.quality, 4);
        EXPECT_EQ(screen, handheldScreenOfStream(savedAsTheBuildDoes(c.picture, c.savedAt), 4));
    }
    EXPECT_EQ(grey.GetBpp(), 8u) << "the caller's picture is left as it was";
    EXPECT_NE(handheldScreenOfConverted(photo, 10), handheldScreenOfConverted(photo, 85))
        << "the quality shows";
}

TEST(HandheldView, ARowThatIsCopiedShowsItsFileAndAnyOtherItsConversion) {
    test::ScratchDir dir;
    const std::vector<uint8_t> file = test::jpegFixtureBytes(160, 112, JpegCoding::baseline, 70, 7);
    test::writeFile(dir.file("ok.jpg"), file);
    const Picture converted = test::makeCoordinatePicture(SCREEN_WIDTH, SCREEN_HEIGHT);
    PictureEntry row;
    row.path = dir.file("ok.jpg");
    row.settings.jpegQuality = 40;

    row.status = STATUS_OK;
    EXPECT_EQ(handheldScreenOfRow(row, converted, 3), handheldScreenOfStream(file, 3));
    row.status = STATUS_PROCESS;
    EXPECT_EQ(handheldScreenOfRow(row, converted, 3), handheldScreenOfConverted(converted, 40, 3));
    // A copied file that is gone shows nothing: the build would fail on it.
    row.status = STATUS_OK;
    row.path = dir.file("gone.jpg");
    EXPECT_TRUE(handheldScreenOfRow(row, converted, 3).empty());
}

TEST(HandheldView, TheScreenWidensEachChannelAsTheEmulatorDoes) {
    struct Case {
        uint16_t pixel;
        uint8_t r, g, b;
    } cases[] = {
        {0x0000, 0, 0, 0},          {0x7FFF, 255, 255, 255},   {0x001F, 255, 0, 0},
        {0x03E0, 0, 255, 0},        {0x7C00, 0, 0, 255},       {0x0010, 132, 0, 0},
        {0x0001 | 2 << 5 | 3 << 10, 8, 16, 24},               {0x000F, 123, 0, 0},
    };
    HandheldScreen screen(SCREEN_PIXELS, 0);
    for (size_t i = 0; i < std::size(cases); ++i) screen[i * 1000 + 7] = cases[i].pixel;
    const Picture picture = pictureOfHandheldScreen(screen);
    ASSERT_TRUE(picture.IsValid());
    EXPECT_EQ(picture.GetWidth(), uint32_t(SCREEN_WIDTH));
    EXPECT_EQ(picture.GetHeight(), uint32_t(SCREEN_HEIGHT));
    EXPECT_EQ(picture.GetBpp(), 24u);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].pixel);
        const size_t at = (i * 1000 + 7) * 3;
        const std::vector<uint8_t>& pixels = picture.raster().pixels;
        EXPECT_EQ(pixels[at], cases[i].r);
        EXPECT_EQ(pixels[at + 1], cases[i].g);
        EXPECT_EQ(pixels[at + 2], cases[i].b);
    }
    EXPECT_FALSE(pictureOfHandheldScreen({}).IsValid());
    EXPECT_FALSE(pictureOfHandheldScreen(HandheldScreen(SCREEN_PIXELS - 1, 0)).IsValid());
}

// The window renders on its own thread while a batch add's workers check
// whether the viewer shows their files as they are: the two share the
// decoder's globals and must take turns.
TEST(HandheldView, ScreensAndStatusChecksOnOtherThreadsTakeTurns) {
    const std::vector<std::vector<uint8_t>> streams = handful();
    const HandheldScreen expected = handheldScreenOfStream(streams[0]);
    const std::vector<uint8_t>& checked = streams[5];
    std::string why;
    ASSERT_TRUE(viewerShowsUnchanged(checked, why)) << why;
    std::atomic<int> wrongChecks{0};
    std::atomic<bool> rendering{true};
    std::thread checker([&] {
        while (rendering) {
            std::string reason;
            if (!viewerShowsUnchanged(checked, reason)) ++wrongChecks;
        }
    });
    int wrongScreens = 0;
    for (int i = 0; i < 150; ++i) wrongScreens += handheldScreenOfStream(streams[0]) != expected;
    rendering = false;
    checker.join();
    EXPECT_EQ(wrongScreens, 0);
    EXPECT_EQ(wrongChecks, 0);
}

}  // namespace
}  // namespace picarta
