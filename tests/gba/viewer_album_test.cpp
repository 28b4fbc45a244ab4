// The viewer in the emulator with long albums: jumps of ten, L and R to the
// first picture, the slideshow's fades, and the place the cartridge keeps
// in its battery-backed SRAM across a power-cycle.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "jpeg_reference.h"
#include "viewer_harness.h"

using namespace picarta::test;
namespace gba = picarta::gba;

namespace {

// `count` small flat pictures, each of its own colour (seed shifts them).
std::vector<std::vector<uint8_t>> album(int count, int seed = 0) {
    std::vector<std::vector<uint8_t>> streams;
    for (int i = 0; i < count; ++i) {
        const uint8_t r = uint8_t(7 * i + 30 * seed), g = uint8_t(255 - 5 * i),
                      b = uint8_t(90 + 3 * seed);
        std::vector<uint8_t> rgb;
        for (int p = 0; p < 48 * 32; ++p) rgb.insert(rgb.end(), {r, g, b});
        streams.push_back(encodeJpeg(rgb, 48, 32, JpegOptions{}));
    }
    return streams;
}

int bottomLineWhite(const std::vector<uint16_t>& screen) { return whitePixels(screen, 140, 160); }

TEST(ViewerAlbums, JumpsOfTenWrapAroundAndLAndRGoToTheFirst) {
    const auto cartridge = assembleCartridge(viewerProgram(), album(25));
    ViewerDriver viewer;
    ASSERT_TRUE(viewer.boot(cartridge));
    struct Step {
        uint32_t keys;
        uint32_t index;
    } steps[] = {{gba::KEY_UP, 10},   {gba::KEY_UP, 20},    {gba::KEY_UP, 5},  // 30 wraps to 5
                 {gba::KEY_DOWN, 20}, {gba::KEY_DOWN, 10},  {gba::KEY_LEFT, 9},
                 {gba::KEY_DOWN, 24}, {gba::KEY_RIGHT, 0},  {gba::KEY_UP, 10},
                 {gba::KEY_L | gba::KEY_R, 0},               {gba::KEY_DOWN, 15},
                 {gba::KEY_UP, 0}};
    for (const Step& step : steps) {
        const std::string when = "to " + std::to_string(step.index);
        ASSERT_TRUE(viewer.step(step.keys)) << when;
        EXPECT_EQ(viewer.status().index, step.index) << when;
        EXPECT_EQ(viewer.screen(), handheldScreen(cartridge, step.index)) << when;
        EXPECT_EQ(bottomLineWhite(viewer.screen()), 0) << when << ": a single jump shows no line";
    }
    // The decode ahead works for jumps as for single steps: a second on a
    // picture, and the next jump the same way, or back, is on screen in
    // the frame.
    for (uint32_t keys : {gba::KEY_UP, gba::KEY_UP, gba::KEY_DOWN, gba::KEY_DOWN}) {
        viewer.run(60);
        ASSERT_TRUE(viewer.step(keys));
        EXPECT_LT(viewer.status().cycles, gba::CYCLES_PER_FRAME) << "to " << viewer.status().index;
    }
    // R held, then L: the first picture; both held, nothing repeats.
    ASSERT_TRUE(viewer.step(gba::KEY_UP));
    viewer.session().setKeys(gba::KEY_R);
    viewer.run(3);
    viewer.session().setKeys(gba::KEY_R | gba::KEY_L);
    viewer.run(80);
    viewer.session().setKeys(0);
    viewer.run(5);
    EXPECT_EQ(viewer.status().index, 0u);
    EXPECT_EQ(viewer.screen(), handheldScreen(cartridge, 0));
}

// Held for 60 frames a jump key moves at 0, then at 20, 26, ..., 56; the
// decode ahead keeps up (or the press waits for it), and while the jumps
// repeat the "n / N" line shows where they have got to.
TEST(ViewerAlbums, AHeldJumpKeyRepeatsWithTheLineUp) {
    const auto cartridge = assembleCartridge(viewerProgram(), album(120));
    ViewerDriver viewer;
    ASSERT_TRUE(viewer.boot(cartridge));
    viewer.run(30);
    viewer.session().setKeys(gba::KEY_UP);
    viewer.run(15);
    EXPECT_EQ(viewer.status().index, 10u) << "no repeat before the delay";
    EXPECT_EQ(bottomLineWhite(viewer.screen()), 0) << "no line before the jumps repeat";
    viewer.run(20);
    EXPECT_GT(bottomLineWhite(viewer.screen()), 20) << "the line while the jumps repeat";
    viewer.run(25);
    viewer.session().setKeys(0);
    viewer.run(10);
    const uint32_t index = viewer.status().index;
    EXPECT_EQ(index % 10, 0u);
    EXPECT_GE(index, 50u);
    EXPECT_LE(index, 80u);
    EXPECT_GT(bottomLineWhite(viewer.screen()), 20) << "still up just after";
    viewer.run(130);
    EXPECT_EQ(bottomLineWhite(viewer.screen()), 0) << "gone after 2 s";
    EXPECT_EQ(viewer.screen(), handheldScreen(cartridge, index));
    // Down held for 80 frames, past picture 0: the jumps wrap round the
    // other way.
    viewer.press(gba::KEY_DOWN, 80);
    viewer.run(10);
    const uint32_t back = (index + 120 - viewer.status().index) % 120;
    EXPECT_EQ(back % 10, 0u);
    EXPECT_GE(back, 90u);
    EXPECT_GT(viewer.status().index, index) << "wrapped round";
}

// The mean of a screen's channels, 0 to 31.
double brightness(const std::vector<uint16_t>& screen) {
    double sum = 0;
    for (uint16_t p : screen) sum += (p & 31) + ((p >> 5) & 31) + ((p >> 10) & 31);
    return sum / (3.0 * double(screen.size()));
}

// Picture after picture, the slideshow fades the old one out to black and
// the new one in, about 12 frames in all, darker frame by frame and then
// lighter, with the new picture whole at the end.
TEST(ViewerAlbums, TheSlideshowFadesFromPictureToPicture) {
    std::vector<std::vector<uint8_t>> streams = album(3);
    JpegOptions progressive;
    progressive.progressive = true;
    // a picture that takes long to decode: the fade must not wait for it
    streams[1] = encodeJpeg(makeTestPicture(240, 160, 5), 240, 160, progressive);
    const auto cartridge = assembleCartridge(viewerProgram(), streams);
    ViewerDriver viewer;
    ASSERT_TRUE(viewer.boot(cartridge));
    viewer.press(gba::KEY_START);
    for (uint32_t next : {1u, 2u, 0u}) {
        const std::string when = "to picture " + std::to_string(next);
        const std::vector<uint16_t> before = viewer.screen();
        const std::vector<uint16_t> after = handheldScreen(cartridge, next);
        std::vector<double> levels;  // each frame's brightness
        long between = 0;            // frames showing neither picture as it is
        auto frame = [&] {
            viewer.run(1);
            const std::vector<uint16_t> screen = viewer.screen();
            levels.push_back(brightness(screen));
            between += screen != before && screen != after;
        };
        while (viewer.status().index != next && levels.size() < 400) frame();
        for (int i = 0; i < 20; ++i) frame();
        ASSERT_EQ(viewer.status().index, next) << when;
        EXPECT_EQ(viewer.screen(), after) << when;
        EXPECT_GE(between, 9) << when;
        EXPECT_LE(between, 14) << when;
        const auto darkest = std::min_element(levels.begin(), levels.end());
        EXPECT_EQ(*darkest, 0.0) << when << ": black between the pictures";
        // darker and darker, then lighter and lighter
        const size_t bottom = size_t(darkest - levels.begin());
        for (size_t i = 0; i + 1 < levels.size(); ++i) {
            if (i < bottom) {
                EXPECT_GE(levels[i], levels[i + 1]) << when << ", fading out at frame " << i;
            } else {
                EXPECT_LE(levels[i], levels[i + 1]) << when << ", fading in at frame " << i;
            }
        }
        EXPECT_LT(levels.size(), 340u) << when << ": a change every 5 seconds";
    }
    // A press during a fade ends it at once: a whole picture at full
    // brightness, the slideshow off.
    const double full = brightness(handheldScreen(cartridge, 0));
    for (int frame = 0; frame < 400 && brightness(viewer.screen()) > 0.8 * full; ++frame)
        viewer.run(1);
    ASSERT_LT(brightness(viewer.screen()), 0.8 * full) << "the next fade";
    viewer.press(gba::KEY_LEFT);
    viewer.run(4);
    EXPECT_EQ(viewer.status().slideshow, 0u);
    EXPECT_EQ(viewer.screen(), handheldScreen(cartridge, viewer.status().index));
}

// The place survives a power-cycle when the save memory goes with the same
// cartridge: the picture 5 the user left, and whether the slideshow ran.
// Another cartridge's save, fresh or damaged save memory, or a place held
// for less than a second before the power went, start at picture 1.
TEST(ViewerAlbums, TheCartridgeRemembersItsPlace) {
    const auto cartridge = assembleCartridge(viewerProgram(), album(8));
    const auto other = assembleCartridge(viewerProgram(), album(8, 1));
    // Leaves `image` at picture `index` (the slideshow started if asked)
    // for `frames` frames and returns the save memory then.
    auto leaveAt = [](const std::vector<uint8_t>& image, uint32_t index, bool slideshow,
                      unsigned frames) {
        ViewerDriver viewer;
        EXPECT_TRUE(viewer.boot(image));
        for (uint32_t i = 0; i < index; ++i) EXPECT_TRUE(viewer.step(gba::KEY_RIGHT));
        if (slideshow) viewer.press(gba::KEY_START);
        viewer.run(frames);
        EXPECT_EQ(viewer.status().index, index);
        return viewer.session().saveData();
    };
    const std::vector<uint8_t> atFive = leaveAt(cartridge, 5, false, 70);
    std::vector<uint8_t> damaged = atFive;
    damaged[6] ^= 0x02;  // picture 5 -> 7, the record's check left as it was
    const struct Case {
        const char* name;
        const std::vector<uint8_t>* image;
        std::vector<uint8_t> save;
        uint32_t index, slideshow;
    } cases[] = {
        {"the same cartridge", &cartridge, atFive, 5, 0},
        {"the same cartridge, the slideshow on", &cartridge, leaveAt(cartridge, 5, true, 70), 5, 1},
        {"another cartridge's save", &other, atFive, 0, 0},
        {"fresh save memory", &cartridge, {}, 0, 0},
        {"save memory all 0xFF", &cartridge, std::vector<uint8_t>(32768, 0xFF), 0, 0},
        {"a damaged record", &cartridge, damaged, 0, 0},
        {"half a second at picture 5", &cartridge, leaveAt(cartridge, 5, false, 30), 0, 0},
    };
    for (const Case& c : cases) {
        ViewerDriver viewer;
        ASSERT_TRUE(viewer.boot(*c.image, 120, c.save)) << c.name;
        EXPECT_EQ(viewer.status().index, c.index) << c.name;
        EXPECT_EQ(viewer.status().slideshow, c.slideshow) << c.name;
        EXPECT_EQ(viewer.screen(), handheldScreen(*c.image, c.index)) << c.name;
    }
    // After the power-cycle the viewer goes on from there as usual.
    ViewerDriver viewer;
    ASSERT_TRUE(viewer.boot(cartridge, 120, atFive));
    ASSERT_TRUE(viewer.step(gba::KEY_RIGHT));
    EXPECT_EQ(viewer.status().index, 6u);
}

}  // namespace
