// Cartridges made by build/picarta-build, shown by the viewer in the
// emulator: every picture against libjpeg's decode of its stream.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "jpeg.h"
#include "jpeg_reference.h"
#include "test_support.h"
#include "viewer_harness.h"

using namespace picarta::test;
namespace gba = picarta::gba;

namespace {

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

void writePpm(const std::string& path, const std::vector<uint8_t>& rgb, int w, int h) {
    std::string header = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    std::vector<uint8_t> bytes(header.begin(), header.end());
    bytes.insert(bytes.end(), rgb.begin(), rgb.end());
    writeFile(path, bytes);
}

TEST(BuilderEndToEnd, EveryKindOfPictureMatchesLibjpeg) {
    std::filesystem::path builder = buildDir() / "picarta-build";
    if (!std::filesystem::exists(builder)) GTEST_SKIP() << "build/picarta-build is not built";
    ScratchDir dir;
    struct Source {
        const char* name;
        int w, h;
        const char* make;  // %1 = PPM in, %2 = file out
    } sources[] = {
        {"landscape.png", 400, 250, "convert %1 %2"},
        {"portrait.png", 200, 320, "convert %1 %2"},
        {"grey.png", 300, 200, "convert %1 -colorspace Gray %2"},
        {"square.png", 300, 300, "convert %1 %2"},  // built with --resize fit
        {"ok444.jpg", 240, 160, "cjpeg -sample 1x1 %1 > %2"},
        {"ok422.jpg", 240, 160, "cjpeg -sample 2x1 %1 > %2"},
        {"ok420.jpg", 240, 160, "cjpeg -sample 2x2 %1 > %2"},
        {"okgrey.jpg", 240, 160, "cjpeg -grayscale %1 > %2"},
        {"okrestart.jpg", 240, 160, "cjpeg -restart 1 %1 > %2"},
        {"okprogressive.jpg", 240, 160, "cjpeg -progressive %1 > %2"},
        {"oksmall.jpg", 128, 96, "cjpeg %1 | jpegtran -progressive > %2"},
    };
    std::string files;
    unsigned seed = 20;
    for (const Source& s : sources) {
        std::string ppm = dir.file(std::string(s.name) + ".ppm");
        writePpm(ppm, makeTestPicture(s.w, s.h, seed++), s.w, s.h);
        std::string command = s.make;
        command.replace(command.find("%1"), 2, ppm);
        command.replace(command.find("%2"), 2, dir.file(s.name));
        ASSERT_TRUE(run(command)) << command;
        if (std::string(s.name) == "square.png") files += " --resize fit";
        else if (std::string(s.name) == "ok444.jpg") files += " --resize fill";
        files += " " + dir.file(s.name);
    }
    std::string cartridge = dir.file("show.gba");
    std::string command = builder.string() + " -q --viewer " + (buildDir() / "main.bin").string() +
                          " -o " + cartridge + files;
    ASSERT_TRUE(run(command)) << command;
    std::vector<uint8_t> image = readFile(cartridge);
    ASSERT_GT(image.size(), 0x9000u);
    size_t count = size_t(image[0x8FFC]) | size_t(image[0x8FFD]) << 8;
    ASSERT_EQ(count, std::size(sources));

    // "OK!" sources are copied unchanged
    for (size_t i = 4; i < count; ++i)
        EXPECT_EQ(cartridgeStream(image, i), readFile(dir.file(sources[i].name))) << sources[i].name;

    ViewerDriver viewer;
    ASSERT_TRUE(viewer.boot(image));
    for (size_t i = 0; i < count; ++i) {
        if (i > 0) {
            ASSERT_TRUE(viewer.step(gba::KEY_RIGHT)) << sources[i].name;
        }
        ViewerStatus s = viewer.status();
        ASSERT_EQ(s.index, i);
        EXPECT_EQ(s.result, 0u) << sources[i].name << ": " << jpegResultText(JpegResult(s.result));
        std::vector<uint16_t> screen = viewer.screen();
        ScreenDifference d = compareScreens(screen, referenceScreen(cartridgeStream(image, i)));
        EXPECT_TRUE(closeEnough(d)) << sources[i].name << ": " << d.describe();
        EXPECT_EQ(screen, handheldScreen(image, uint32_t(i))) << sources[i].name;
        if (std::string(sources[i].name) == "square.png") {
            // fitted to 160 x 160: black bands left and right
            EXPECT_EQ(screen[80 * 240 + 10], 0);
            EXPECT_EQ(screen[80 * 240 + 229], 0);
            EXPECT_NE(screen[80 * 240 + 120], 0);
        }
    }
    // and round again
    ASSERT_TRUE(viewer.step(gba::KEY_RIGHT));
    EXPECT_EQ(viewer.status().index, 0u);
}

}  // namespace
