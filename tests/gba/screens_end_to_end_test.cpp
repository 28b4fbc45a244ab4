// picarta-build --screens against the handheld itself: each PNG it writes
// is, pixel for pixel, the emulator harness's screenshot of that picture of
// the cartridge it built.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "picture_fixtures.h"
#include "test_support.h"

using namespace picarta::test;

namespace {

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

TEST(ScreensEndToEnd, EachScreenIsTheEmulatorsScreenshotOfItsPicture) {
    const std::filesystem::path builder = buildDir() / "picarta-build";
    if (!std::filesystem::exists(builder)) GTEST_SKIP() << "build/picarta-build is not built";
    ScratchDir dir;
    // Copied as they are: full screen, progressive, smaller (centred on
    // black); converted: filled, turned, fitted (black bands), grey.
    writeJpegFixture(dir.file("ok.jpg"), 240, 160, 85, 1);
    writeJpegFixture(dir.file("progressive.jpg"), 240, 160, 85, 2, 0, true);
    writeJpegFixture(dir.file("small.jpg"), 128, 96, 85, 3);
    writePngFixture(dir.file("landscape.png"), 400, 250, 4);
    writePngFixture(dir.file("portrait.png"), 200, 320, 5);
    writePngFixture(dir.file("square.png"), 300, 300, 6);
    writeFile(dir.file("grey.jpg"), jpegFixtureBytes(300, 200, JpegCoding::grey, 70, 7));
    const std::vector<std::string> pictures = {"ok.jpg",       "progressive.jpg", "small.jpg",
                                               "landscape.png", "portrait.png"};
    std::string command = builder.string() + " -q --viewer " + (buildDir() / "main.bin").string() +
                          " -o " + dir.file("show.gba") + " --screens " + dir.file("shots");
    for (const std::string& name : pictures) command += " " + dir.file(name);
    command += " --resize fit " + dir.file("square.png") + " --quality 40 " + dir.file("grey.jpg");
    ASSERT_TRUE(run(command)) << command;
    const size_t count = pictures.size() + 2;

    // One run of the handheld: a screenshot of the first picture, then one
    // after each press of Right, well after its picture is up.
    std::string harness = (buildDir() / "gba-run").string() + " " + dir.file("show.gba") +
                          " --frames " + std::to_string(60 + 60 * count);
    auto shotOf = [&](size_t i) { return dir.file("emulator" + std::to_string(i) + ".png"); };
    for (size_t i = 0; i < count; ++i) {
        const unsigned frame = unsigned(60 + 60 * i);
        if (i > 0) harness += " --press " + std::to_string(frame - 50) + ":RIGHT";
        harness += " --shot " + std::to_string(frame) + ":" + shotOf(i);
    }
    ASSERT_TRUE(run(harness + " > /dev/null")) << harness;

    for (size_t i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%03u.png", unsigned(i + 1));
        SCOPED_TRACE(name);
        const std::vector<uint8_t> screen = readPngPixels(dir.file(std::string("shots/") + name));
        ASSERT_EQ(screen.size(), size_t(240 * 160 * 3));
        const std::vector<uint8_t> emulator = readPngPixels(shotOf(i));
        ASSERT_EQ(emulator.size(), screen.size());
        size_t differing = 0;
        for (size_t p = 0; p < screen.size(); p += 3)
            differing += screen[p] != emulator[p] || screen[p + 1] != emulator[p + 1] ||
                         screen[p + 2] != emulator[p + 2];
        EXPECT_EQ(differing, 0u) << "pixels that differ";
        if (i > 0) {
            EXPECT_NE(emulator, readPngPixels(shotOf(i - 1))) << "the harness did not move on";
        }
    }
}

}  // namespace
