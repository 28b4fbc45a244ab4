// Cartridges made by build/picarta-build, shown by the viewer in the
// emulator: every picture against libjpeg's decode of its stream.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "jpeg.h"
#include "jpeg_reference.h"
#include "test_support.h"
#include "viewer_harness.h"

using namespace picarta::test;
namespace gba = picarta::gba;

namespace {

// std::system goes through the shell, so pipes and redirections in the commands work. Only status
// 0 counts as success, and for a pipeline that is the status of its last command.
bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

// The maximum value 255 in the header means one byte per sample, so rgb must hold w * h * 3 bytes;
// the length is not checked here.
void writePpm(const std::string& path, const std::vector<uint8_t>& rgb, int w, int h) {
    std::string header = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    std::vector<uint8_t> bytes(header.begin(), header.end());
    bytes.insert(bytes.end(), rgb.begin(), rgb.end());
    writeFile(path, bytes);
}

// The image build/picarta-build makes of `arguments` (options and files),
// written into `dir`; empty when it fails.
std::vector<uint8_t> buildCartridge(const ScratchDir& dir, const std::string& arguments) {
    std::string cartridge = dir.file("show.gba");
    std::string command = (buildDir() / "picarta-build").string() + " -q --viewer " +
                          (buildDir() / "main.bin").string() + " -o " + cartridge + arguments;
    if (!run(command)) {
        ADD_FAILURE() << command;
        return {};
    }
    return readFile(cartridge);
}

size_t pictureCount(const std::vector<uint8_t>& image) {
    return size_t(image[0x8FFC]) | size_t(image[0x8FFD]) << 8;
}

// Pages through the pictures of `image` in `viewer`, booted on it: each must
// show without a message, as libjpeg decodes its stream and exactly as the
// desktop's render of the handheld's screen. `lookAt` may
// check a screen further.
void expectEveryPictureAsLibjpeg(
    ViewerDriver& viewer, const std::vector<uint8_t>& image, const std::vector<std::string>& names,
    const std::function<void(const std::string&, const std::vector<uint16_t>&)>& lookAt = {}) {
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0) {
            ASSERT_TRUE(viewer.step(gba::KEY_RIGHT)) << names[i];
        }
        ViewerStatus s = viewer.status();
        ASSERT_EQ(s.index, i);
        EXPECT_EQ(s.result, 0u) << names[i] << ": " << jpegResultText(JpegResult(s.result));
        std::vector<uint16_t> screen = viewer.screen();
        ScreenDifference d = compareScreens(screen, referenceScreen(cartridgeStream(image, i)));
        EXPECT_TRUE(closeEnough(d)) << names[i] << ": " << d.describe();
        EXPECT_EQ(screen, handheldScreen(image, uint32_t(i))) << names[i];
        if (lookAt) lookAt(names[i], screen);
    }
}

TEST(BuilderEndToEnd, EveryKindOfPictureMatchesLibjpeg) {
    std::filesystem::path builder = buildDir() / "picarta-build";
    ASSERT_TRUE(std::filesystem::exists(builder)) << builder;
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
    std::vector<std::string> names;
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
        names.push_back(s.name);
    }
    std::vector<uint8_t> image = buildCartridge(dir, files);
    ASSERT_GT(image.size(), 0x9000u);
    size_t count = pictureCount(image);
    ASSERT_EQ(count, std::size(sources));

    // "OK!" sources are copied unchanged
    for (size_t i = 4; i < count; ++i)
        EXPECT_EQ(cartridgeStream(image, i), readFile(dir.file(sources[i].name))) << sources[i].name;

    ViewerDriver viewer;
    ASSERT_TRUE(viewer.boot(image));
    expectEveryPictureAsLibjpeg(viewer, image, names,
                                [](const std::string& name, const std::vector<uint16_t>& screen) {
                                    if (name != "square.png") return;
                                    // fitted to 160 x 160: black bands left and right
                                    EXPECT_EQ(screen[80 * 240 + 10], 0);
                                    EXPECT_EQ(screen[80 * 240 + 229], 0);
                                    EXPECT_NE(screen[80 * 240 + 120], 0);
                                });
    // and round again
    ASSERT_TRUE(viewer.step(gba::KEY_RIGHT));
    EXPECT_EQ(viewer.status().index, 0u);
}

// JPEGs of a size that may be copied but coded in a way the viewer does not
// take, or cut short, are converted: the handheld shows every picture, and
// the one it can show as it is stays byte for byte the file.
TEST(BuilderEndToEnd, JpegsTheViewerCannotShowAsTheyAreAreConvertedAndShown) {
    std::filesystem::path builder = buildDir() / "picarta-build";
    ASSERT_TRUE(std::filesystem::exists(builder)) << builder;
    ScratchDir dir;
    const std::string ppm = dir.file("source.ppm");
    writePpm(ppm, makeTestPicture(240, 160, 40), 240, 160);
    struct Source {
        const char* name;
        const char* make;  // %1 = PPM in, %2 = file out
    } sources[] = {
        {"fit.jpg", "cjpeg %1 > %2"},
        {"arithmetic.jpg", "cjpeg -arithmetic %1 > %2"},
        {"sampled-4x1.jpg", "cjpeg -sample 4x1 %1 > %2"},
        {"progressive-444.jpg", "cjpeg -sample 1x1 %1 | jpegtran -progressive > %2"},
        {"cut.jpg", "cjpeg %1 > %2"},  // cut below
    };
    std::string files;
    std::vector<std::string> names;
    for (const Source& s : sources) {
        std::string command = s.make;
        command.replace(command.find("%1"), 2, ppm);
        command.replace(command.find("%2"), 2, dir.file(s.name));
        ASSERT_TRUE(run(command)) << command;
        files += " " + dir.file(s.name);
        names.push_back(s.name);
    }
    std::vector<uint8_t> cut = readFile(dir.file("cut.jpg"));
    cut.resize(cut.size() / 2);
    writeFile(dir.file("cut.jpg"), cut);

    std::vector<uint8_t> image = buildCartridge(dir, files);
    ASSERT_GT(image.size(), 0x9000u);
    ASSERT_EQ(pictureCount(image), std::size(sources));
    EXPECT_EQ(cartridgeStream(image, 0), readFile(dir.file(sources[0].name)));
    for (size_t i = 1; i < std::size(sources); ++i) {
        EXPECT_NE(cartridgeStream(image, i), readFile(dir.file(sources[i].name)))
            << sources[i].name;
    }
    ViewerDriver viewer;
    ASSERT_TRUE(viewer.boot(image));
    expectEveryPictureAsLibjpeg(viewer, image, names);
}

}  // namespace
