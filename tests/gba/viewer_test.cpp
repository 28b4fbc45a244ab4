// The viewer (build/main.bin) in the emulator: pictures against libjpeg's
// decode, the keys, the slideshow, the "n / N" line, the messages, and
// damaged cartridges.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>

#include "jpeg.h"
#include "jpeg_reference.h"
#include "test_support.h"
#include "viewer_harness.h"

using namespace picarta::test;
namespace gba = picarta::gba;

namespace {

void writePpm(const std::string& path, const std::vector<uint8_t>& rgb, int w, int h) {
    std::string header = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    std::vector<uint8_t> bytes(header.begin(), header.end());
    bytes.insert(bytes.end(), rgb.begin(), rgb.end());
    writeFile(path, bytes);
}

// Runs a shell command; true when it exits with 0.
bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

std::vector<uint8_t> solidPicture(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> rgb;
    for (int i = 0; i < w * h; ++i) {
        rgb.push_back(r);
        rgb.push_back(g);
        rgb.push_back(b);
    }
    JpegOptions o;
    o.quality = 90;
    return encodeJpeg(rgb, w, h, o);
}

// Distinct flat pictures: picture i has a red level of 20 * i + 40.
std::vector<std::vector<uint8_t>> flatPictures(int count) {
    std::vector<std::vector<uint8_t>> streams;
    for (int i = 0; i < count; ++i) streams.push_back(solidPicture(32, 32, uint8_t(40 + 20 * i), 100, 60));
    return streams;
}

uint16_t centrePixel(const std::vector<uint16_t>& screen) { return screen[80 * 240 + 120]; }

// ---- pass-through pictures made with libjpeg's tools ---------------------

struct ToolCase {
    const char* name;
    const char* command;  // %s = the PPM source, output on stdout
    int source = 0;       // 0: 240 x 160, 1: 128 x 96, 2: 101 x 75, 3: 320 x 250
};

const ToolCase toolCases[] = {
    {"cjpeg_444", "cjpeg -quality 85 -sample 1x1 %s"},
    {"cjpeg_422", "cjpeg -quality 85 -sample 2x1 %s"},
    {"cjpeg_420", "cjpeg -quality 85 -sample 2x2 %s"},
    {"cjpeg_grey", "cjpeg -quality 85 -grayscale %s"},
    {"cjpeg_restart_rows", "cjpeg -quality 85 -restart 1 %s"},
    {"cjpeg_restart_blocks", "cjpeg -quality 75 -sample 2x1 -restart 5B %s"},
    {"cjpeg_progressive", "cjpeg -quality 85 -progressive %s"},
    {"jpegtran_progressive_grey", "cjpeg -grayscale %s | jpegtran -progressive"},
    {"jpegtran_restart", "cjpeg -sample 2x2 %s | jpegtran -restart 2B"},
    {"cjpeg_small_centred", "cjpeg -quality 85 %s", 1},
    {"cjpeg_small_progressive_444", "cjpeg -sample 1x1 -progressive %s", 1},
    {"cjpeg_odd_size_420", "cjpeg -quality 85 %s", 2},
    {"cjpeg_odd_size_422_restart", "cjpeg -sample 2x1 -restart 1 %s", 2},
    {"cjpeg_larger_shows_centre", "cjpeg -quality 85 %s", 3},
    {"cjpeg_larger_grey_progressive", "cjpeg -grayscale -progressive %s", 3},
    {"cjpeg_rgb", "cjpeg -rgb -quality 85 %s"},
    {"cjpeg_rgb_progressive", "cjpeg -rgb -progressive %s", 1},
};

TEST(ViewerInEmulator, PassThroughPicturesMatchLibjpeg) {
    ScratchDir dir;
    const int sizes[4][2] = {{240, 160}, {128, 96}, {101, 75}, {320, 250}};
    std::string sources[4];
    for (int i = 0; i < 4; ++i) {
        sources[i] = dir.file("source" + std::to_string(i) + ".ppm");
        writePpm(sources[i], makeTestPicture(sizes[i][0], sizes[i][1], unsigned(3 + i)),
                 sizes[i][0], sizes[i][1]);
    }
    std::vector<std::vector<uint8_t>> streams;
    for (const ToolCase& c : toolCases) {
        char command[512];
        std::snprintf(command, sizeof command, c.command, sources[c.source].c_str());
        std::string out = dir.file(std::string(c.name) + ".jpg");
        ASSERT_TRUE(run(std::string(command) + " > " + out)) << command;
        streams.push_back(readFile(out));
    }
    const std::vector<uint8_t> cartridge = assembleCartridge(viewerProgram(), streams);
    ViewerDriver viewer;
    ASSERT_TRUE(viewer.boot(cartridge));
    for (size_t i = 0; i < streams.size(); ++i) {
        if (i > 0) {
            ASSERT_TRUE(viewer.step(gba::KEY_RIGHT)) << toolCases[i].name;
        }
        ViewerStatus s = viewer.status();
        EXPECT_EQ(s.index, i);
        EXPECT_EQ(s.result, 0u) << toolCases[i].name << ": " << jpegResultText(JpegResult(s.result));
        ScreenDifference d = compareScreens(viewer.screen(), referenceScreen(streams[i]));
        EXPECT_TRUE(closeEnough(d)) << toolCases[i].name << ": " << d.describe();
        EXPECT_EQ(viewer.screen(), handheldScreen(cartridge, uint32_t(i))) << toolCases[i].name;
    }
}

// The copy to the screen may start anywhere in vertical blank: pictures of
// different detail finish decoding at different points of a frame, and every
// frame the display shows must be one picture whole, never the top of the
// new one over the bottom of the old.
TEST(ViewerInEmulator, EveryFrameShowsOnePictureWhole) {
    std::vector<std::vector<uint8_t>> streams;
    for (unsigned i = 0; i < 12; ++i) {
        JpegOptions o;
        o.quality = int(40 + 5 * i);
        streams.push_back(encodeJpeg(makeTestPicture(240, 160, 20 + i), 240, 160, o));
    }
    ViewerDriver viewer;
    ASSERT_TRUE(viewer.boot(assembleCartridge(viewerProgram(), streams)));
    std::vector<uint16_t> previous = viewer.screen();
    for (size_t i = 1; i < streams.size(); ++i) {
        uint32_t shownBefore = viewer.status().shown;
        std::vector<std::vector<uint16_t>> frames;
        viewer.session().setKeys(gba::KEY_RIGHT);
        // up to the frame after the one in which the viewer reports the picture
        for (int settled = 0; settled < 2 && frames.size() < 60;) {
            viewer.run(1);
            if (frames.size() == 1) viewer.session().setKeys(0);
            frames.push_back(viewer.screen());
            if (viewer.status().shown != shownBefore) ++settled;
        }
        ASSERT_EQ(viewer.status().index, i);
        const std::vector<uint16_t>& next = frames.back();
        ASSERT_NE(next, previous) << "picture " << i;
        for (size_t f = 0; f < frames.size(); ++f)
            EXPECT_TRUE(frames[f] == previous || frames[f] == next)
                << "picture " << i << ", frame " << f << " of " << frames.size();
        previous = next;
    }
}

// ---- keys ----------------------------------------------------------------

TEST(ViewerInEmulator, KeysMoveAndWrapAround) {
    const auto cartridge = assembleCartridge(viewerProgram(), flatPictures(3));
    ViewerDriver viewer;
    ASSERT_TRUE(viewer.boot(cartridge));
    std::vector<uint16_t> shown[3];
    shown[0] = viewer.screen();
    struct Step {
        uint32_t keys;
        uint32_t index;
    } steps[] = {{gba::KEY_LEFT, 2}, {gba::KEY_RIGHT, 0}, {gba::KEY_R, 1}, {gba::KEY_A, 2},
                 {gba::KEY_A, 0},    {gba::KEY_L, 2},     {gba::KEY_B, 1}, {gba::KEY_RIGHT, 2}};
    for (const Step& step : steps) {
        ASSERT_TRUE(viewer.step(step.keys));
        EXPECT_EQ(viewer.status().index, step.index);
        std::vector<uint16_t> screen = viewer.screen();
        EXPECT_EQ(screen, handheldScreen(cartridge, step.index)) << "index " << step.index;
    }
    // a key that stays down acts once, not on every frame
    uint32_t shownBefore = viewer.status().shown;
    viewer.press(gba::KEY_RIGHT, 15);
    viewer.run(20);
    EXPECT_EQ(viewer.status().shown, shownBefore + 1);
    // A and B together: a step on before a step back
    ASSERT_TRUE(viewer.step(gba::KEY_A | gba::KEY_B));
    EXPECT_EQ(viewer.status().index, 1u);
}

TEST(ViewerInEmulator, FlatPictureIsCentredOnBlack) {
    auto streams = flatPictures(1);
    const auto cartridge = assembleCartridge(viewerProgram(), streams);
    ViewerDriver viewer;
    ASSERT_TRUE(viewer.boot(cartridge));
    std::vector<uint16_t> screen = viewer.screen();
    EXPECT_EQ(screen, handheldScreen(cartridge, 0));
    ScreenDifference d = compareScreens(screen, referenceScreen(streams[0]));
    EXPECT_TRUE(closeEnough(d)) << d.describe();
    EXPECT_EQ(screen[0], 0);
    EXPECT_EQ(screen[64 * 240 + 104 - 1], 0);  // just left of the 32 x 32 picture
    EXPECT_NE(screen[64 * 240 + 104], 0);      // its top-left pixel
    EXPECT_NE(centrePixel(screen), 0);
}

TEST(ViewerInEmulator, HeldKeyRepeats) {
    // Enough pictures that the steps never wrap around and one too many
    // shows: held for 60 frames the key moves from 1 at most 1 + 7 times (at
    // 0, then at 20, 26, ..., 56), to 9 at most.
    const auto cartridge = assembleCartridge(viewerProgram(), flatPictures(12));
    ViewerDriver viewer;
    ASSERT_TRUE(viewer.boot(cartridge));
    viewer.press(gba::KEY_RIGHT, 10);
    viewer.run(10);
    EXPECT_EQ(viewer.status().index, 1u) << "no repeat before the delay";
    viewer.press(gba::KEY_RIGHT, 60);
    viewer.run(10);
    uint32_t index = viewer.status().index;
    EXPECT_GE(index, 5u) << "about one step every 6 frames after 20";
    EXPECT_LE(index, 9u);
    EXPECT_EQ(viewer.screen(), handheldScreen(cartridge, index));
}

TEST(ViewerInEmulator, SlideshowAdvancesEveryFiveSecondsUntilAKey) {
    const auto cartridge = assembleCartridge(viewerProgram(), flatPictures(3));
    ViewerDriver viewer;
    ASSERT_TRUE(viewer.boot(cartridge));
    viewer.press(gba::KEY_START);
    EXPECT_EQ(viewer.status().slideshow, 1u);
    viewer.run(280);  // under 5 s
    EXPECT_EQ(viewer.status().index, 0u);
    viewer.run(40);
    EXPECT_EQ(viewer.status().index, 1u);
    viewer.run(300);
    EXPECT_EQ(viewer.status().index, 2u);
    viewer.run(300);
    EXPECT_EQ(viewer.status().index, 0u) << "wraps around";
    EXPECT_EQ(viewer.screen(), handheldScreen(cartridge, 0));
    // a navigation key stops it
    ASSERT_TRUE(viewer.step(gba::KEY_LEFT));
    EXPECT_EQ(viewer.status().slideshow, 0u);
    viewer.run(620);
    EXPECT_EQ(viewer.status().index, 2u);
    // START twice: on and off again
    viewer.press(gba::KEY_START);
    viewer.run(10);
    viewer.press(gba::KEY_START);
    viewer.run(620);
    EXPECT_EQ(viewer.status().slideshow, 0u);
    EXPECT_EQ(viewer.status().index, 2u);
}

TEST(ViewerInEmulator, SelectShowsPositionForTwoSeconds) {
    auto streams = flatPictures(3);
    ViewerDriver viewer;
    ASSERT_TRUE(viewer.boot(assembleCartridge(viewerProgram(), streams)));
    ASSERT_TRUE(viewer.step(gba::KEY_RIGHT));
    std::vector<uint16_t> picture = viewer.screen();
    EXPECT_EQ(whitePixels(picture, 0, 160), 0);
    viewer.press(gba::KEY_SELECT);
    viewer.run(2);
    std::vector<uint16_t> withLine = viewer.screen();
    int white = whitePixels(withLine, 140, 160);
    EXPECT_GT(white, 20) << "\"2 / 3\" at the bottom";
    EXPECT_EQ(whitePixels(withLine, 0, 140), 0);
    // the text is "2 / 3": three glyphs and a slash, centred
    int left = 240, right = 0;
    for (int y = 140; y < 160; ++y)
        for (int x = 0; x < 240; ++x)
            if (withLine[y * 240 + x] == 0x7FFF) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    EXPECT_NEAR((left + right) / 2.0, 120, 3);
    EXPECT_NEAR(right - left + 1, 5 * 6 - 1, 2) << "five characters of 6 pixels";
    viewer.run(100);
    EXPECT_GT(whitePixels(viewer.screen(), 140, 160), 0) << "still there after 1.7 s";
    viewer.run(30);
    EXPECT_EQ(viewer.screen(), picture) << "gone after 2 s, the picture restored";
}

// ---- the picture decoded ahead --------------------------------------------

// Pictures 0 and 2 baseline, picture 1 progressive: its decode takes dozens
// of frames, so keys can come while it is being decoded ahead.
std::vector<std::vector<uint8_t>> slowMiddlePicture() {
    JpegOptions progressive;
    progressive.progressive = true;
    return {encodeJpeg(makeTestPicture(240, 160, 31), 240, 160, JpegOptions{}),
            encodeJpeg(makeTestPicture(240, 160, 32), 240, 160, progressive),
            encodeJpeg(makeTestPicture(240, 160, 33), 240, 160, JpegOptions{})};
}

void expectPicture(ViewerDriver& viewer, const std::vector<uint8_t>& cartridge, uint32_t index,
                   const std::string& when) {
    EXPECT_EQ(viewer.status().index, index) << when;
    EXPECT_EQ(viewer.status().result, 0u) << when;
    EXPECT_EQ(viewer.screen(), handheldScreen(cartridge, index)) << when;
    ScreenDifference d =
        compareScreens(viewer.screen(), referenceScreen(cartridgeStream(cartridge, index)));
    EXPECT_TRUE(closeEnough(d)) << when << ": " << d.describe();
}

// Both neighbours of the picture on screen are held ahead, the one in the
// direction of the last press decoded first, the one a press leaves kept;
// the progressive picture needs more coefficient room than the spare
// buffers leave, and its decode overwrites what they hold, which is then
// decoded or copied from the screen again.
TEST(ViewerInEmulator, PicturesDecodedAheadAreOnScreenInAFrame) {
    auto streams = slowMiddlePicture();
    const auto cartridge = assembleCartridge(viewerProgram(), streams);
    ViewerDriver viewer;
    ASSERT_TRUE(viewer.boot(cartridge));
    const uint32_t steps[][2] = {{gba::KEY_RIGHT, 1}, {gba::KEY_RIGHT, 2},
                                 {gba::KEY_LEFT, 1},  // a turn to the progressive picture
                                 {gba::KEY_LEFT, 0},  {gba::KEY_LEFT, 2},
                                 {gba::KEY_RIGHT, 0},  // a turn
                                 {gba::KEY_LEFT, 2},  {gba::KEY_RIGHT, 0},
                                 {gba::KEY_RIGHT, 1}, {gba::KEY_RIGHT, 2}};
    for (const auto& [key, index] : steps) {
        viewer.run(90);  // looking at the picture, long enough for both decodes
        std::string when = "to picture " + std::to_string(index);
        ASSERT_TRUE(viewer.step(key)) << when;
        expectPicture(viewer, cartridge, index, when);
        EXPECT_LT(viewer.status().cycles, gba::CYCLES_PER_FRAME) << when;
    }
    // Everything held: the viewer waits for keys, a poll a frame, instead
    // of decoding again and again.
    viewer.run(30);
    uint32_t polls = viewer.status().polls;
    viewer.run(30);
    EXPECT_GE(viewer.status().polls, polls + 28);
}

// Five pictures, the middle one progressive: each time its decode comes round
// it overwrites both spare buffers, and what they held must not be shown.
TEST(ViewerInEmulator, TheProgressiveDecodeLeavesNoStalePictureBehind) {
    JpegOptions progressive;
    progressive.progressive = true;
    std::vector<std::vector<uint8_t>> streams;
    for (int i = 0; i < 5; ++i)
        streams.push_back(encodeJpeg(makeTestPicture(240, 160, unsigned(40 + i)), 240, 160,
                                     i == 2 ? progressive : JpegOptions{}));
    const auto cartridge = assembleCartridge(viewerProgram(), streams);
    ViewerDriver viewer;
    ASSERT_TRUE(viewer.boot(cartridge));
    const uint32_t keys[] = {gba::KEY_RIGHT, gba::KEY_RIGHT, gba::KEY_RIGHT, gba::KEY_LEFT,
                             gba::KEY_LEFT,  gba::KEY_LEFT,  gba::KEY_LEFT,  gba::KEY_LEFT,
                             gba::KEY_RIGHT, gba::KEY_LEFT,  gba::KEY_RIGHT, gba::KEY_RIGHT};
    uint32_t index = 0;
    for (uint32_t key : keys) {
        viewer.run(60);
        index = key == gba::KEY_RIGHT ? (index + 1) % 5 : (index + 4) % 5;
        std::string when = "to picture " + std::to_string(index);
        ASSERT_TRUE(viewer.step(key, 90)) << when;
        expectPicture(viewer, cartridge, index, when);
    }
}

// Presses closer together than two decodes but further apart than one: the
// picture a press leaves is kept, so only the one ahead is decoded, and
// every press, on or back, finds its picture.
TEST(ViewerInEmulator, QuickPressesOnAndBackFindTheirPictures) {
    std::vector<std::vector<uint8_t>> streams;
    for (int i = 0; i < 6; ++i)
        streams.push_back(
            encodeJpeg(makeTestPicture(240, 160, unsigned(50 + i)), 240, 160, JpegOptions{}));
    const auto cartridge = assembleCartridge(viewerProgram(), streams);
    ViewerDriver viewer;
    ASSERT_TRUE(viewer.boot(cartridge));
    viewer.run(30);
    uint32_t decode = viewer.status().decodeCycles;
    ASSERT_GT(decode, 0u);
    // one decode and a frame to spare, but less than two decodes
    const unsigned every = unsigned(decode / gba::CYCLES_PER_FRAME) + 2;
    ASSERT_LT(every * gba::CYCLES_PER_FRAME, 2 * decode);
    const uint32_t keys[] = {gba::KEY_RIGHT, gba::KEY_RIGHT, gba::KEY_LEFT, gba::KEY_RIGHT,
                             gba::KEY_RIGHT, gba::KEY_LEFT,  gba::KEY_LEFT, gba::KEY_RIGHT};
    uint32_t index = 0;
    for (uint32_t key : keys) {
        const unsigned pressedAt = viewer.session().frame();
        index = key == gba::KEY_RIGHT ? (index + 1) % 6 : (index + 5) % 6;
        std::string when = "to picture " + std::to_string(index);
        ASSERT_TRUE(viewer.step(key, every)) << when;
        expectPicture(viewer, cartridge, index, when);
        EXPECT_LT(viewer.status().cycles, gba::CYCLES_PER_FRAME) << when;
        const unsigned next = pressedAt + every;
        ASSERT_LT(viewer.session().frame(), next) << when;
        viewer.run(next - viewer.session().frame());
    }
}

// A picture kept from the screen while the "n / N" line is up comes back
// without the line.
TEST(ViewerInEmulator, APictureKeptFromTheScreenHasNoLine) {
    auto streams = slowMiddlePicture();
    ViewerDriver viewer;
    ASSERT_TRUE(viewer.boot(assembleCartridge(viewerProgram(), streams)));
    std::vector<uint16_t> first = viewer.screen();
    // The progressive picture 1 goes into the back buffer, over picture 0,
    // which is then copied from the screen, the line on it.
    viewer.press(gba::KEY_SELECT);
    viewer.run(70);
    ASSERT_GT(whitePixels(viewer.screen(), 140, 160), 20);
    ASSERT_TRUE(viewer.step(gba::KEY_RIGHT));
    ASSERT_TRUE(viewer.step(gba::KEY_LEFT));
    EXPECT_EQ(viewer.status().index, 0u);
    EXPECT_LT(viewer.status().cycles, gba::CYCLES_PER_FRAME) << "kept, not decoded";
    viewer.run(60);  // the line gone
    EXPECT_EQ(viewer.screen(), first);
}

// Presses on and back at random moments, during decodes ahead and copies
// or between them, over pictures that need the whole coefficient room, fit
// the spare screen only, or fit anywhere: whatever the moment, the screen
// shows the picture the viewer says it shows.
TEST(ViewerInEmulator, PressesAtAnyMomentShowTheRightPicture) {
    JpegOptions progressive;
    progressive.progressive = true;
    JpegOptions progressiveGrey = progressive;
    progressiveGrey.grey = true;
    const JpegOptions kinds[] = {JpegOptions{}, progressive, JpegOptions{}, progressiveGrey,
                                 JpegOptions{}};
    std::vector<std::vector<uint8_t>> streams;
    for (size_t i = 0; i < std::size(kinds); ++i)
        streams.push_back(
            encodeJpeg(makeTestPicture(240, 160, unsigned(60 + i)), 240, 160, kinds[i]));
    const auto cartridge = assembleCartridge(viewerProgram(), streams);
    std::vector<std::vector<uint16_t>> shown;
    for (uint32_t i = 0; i < streams.size(); ++i) shown.push_back(handheldScreen(cartridge, i));
    ViewerDriver viewer;
    ASSERT_TRUE(viewer.boot(cartridge));
    std::mt19937 random(8);
    for (int press = 0; press < 40; ++press) {
        viewer.run(unsigned(random() % 48));
        const uint32_t key = random() % 2 ? gba::KEY_RIGHT : gba::KEY_LEFT;
        ASSERT_TRUE(viewer.step(key, 120)) << "press " << press;
        const ViewerStatus s = viewer.status();
        ASSERT_LT(s.index, streams.size());
        EXPECT_EQ(s.result, 0u) << "press " << press;
        EXPECT_EQ(viewer.screen(), shown[s.index]) << "press " << press << ", picture " << s.index;
    }
}

TEST(ViewerInEmulator, AnotherKeyStopsTheDecodeAhead) {
    auto streams = slowMiddlePicture();
    auto cartridge = assembleCartridge(viewerProgram(), streams);
    // Presses from early in the progressive picture's scans to its last
    // rows of output (it takes about 37 frames), each on a fresh start.
    for (unsigned delay = 1; delay <= 37; delay += 4) {
        std::string when = "LEFT " + std::to_string(delay) + " frames after the start";
        ViewerDriver viewer;
        ASSERT_TRUE(viewer.boot(cartridge));
        viewer.run(delay);
        ASSERT_TRUE(viewer.step(gba::KEY_LEFT, 40)) << when;
        expectPicture(viewer, cartridge, 2, when);
        // Stopped within a row of blocks (under a frame), instead of
        // finishing picture 1 first; then up to a frame's wait for the copy.
        ViewerStatus s = viewer.status();
        EXPECT_LT(s.cycles, s.decodeCycles + 3 * gba::CYCLES_PER_FRAME) << when;
    }
    // Picture 1 done (about 37 frames), picture 2 is decoded into the
    // second buffer (about 11 more): RIGHT stops that within a row of blocks
    // and shows picture 1.
    {
        ViewerDriver viewer;
        ASSERT_TRUE(viewer.boot(cartridge));
        viewer.run(40);
        ASSERT_TRUE(viewer.step(gba::KEY_RIGHT));
        expectPicture(viewer, cartridge, 1, "RIGHT during the second decode");
        EXPECT_LT(viewer.status().cycles, 2 * gba::CYCLES_PER_FRAME);
    }
    // SELECT stops it too: the line is up at once, and the picture is
    // whole again after it.
    ViewerDriver viewer;
    ASSERT_TRUE(viewer.boot(cartridge));
    std::vector<uint16_t> first = viewer.screen();
    viewer.run(5);
    viewer.press(gba::KEY_SELECT);
    viewer.run(1);
    EXPECT_GT(whitePixels(viewer.screen(), 140, 160), 20) << "\"1 / 3\" at once";
    viewer.run(130);
    EXPECT_EQ(viewer.screen(), first);
    ASSERT_TRUE(viewer.step(gba::KEY_RIGHT));
    expectPicture(viewer, cartridge, 1, "after the line");
}

// A sequential picture's decode ahead gives way to another key within an
// MCU (the whole MCUs of a row go to the assembly in one call, which looks
// at the stop request before each): a turn to the picture kept behind is
// then on screen in the vertical blank the press was seen in. Were the stop
// seen only between rows of MCUs (15 of them, about 200,000 cycles), the
// copy would miss that vertical blank for most of these presses.
TEST(ViewerInEmulator, ATurnDuringADecodeAheadIsOnScreenInTheSameFrame) {
    std::vector<std::vector<uint8_t>> streams;
    for (unsigned i = 0; i < 5; ++i)
        streams.push_back(encodeJpeg(makeTestPicture(240, 160, 70 + i), 240, 160, JpegOptions{}));
    const auto cartridge = assembleCartridge(viewerProgram(), streams);
    // RIGHT to picture 1 once 0, 1 and 4 are decoded; the viewer then
    // decodes picture 2 ahead (about 8 frames), and LEFT wants picture 0,
    // which it keeps.
    for (unsigned delay = 1; delay <= 7; ++delay) {
        const std::string when = "LEFT " + std::to_string(delay) + " frames into the decode";
        ViewerDriver viewer;
        ASSERT_TRUE(viewer.boot(cartridge));
        viewer.run(40);
        ASSERT_TRUE(viewer.step(gba::KEY_RIGHT)) << when;
        ASSERT_EQ(viewer.status().index, 1u) << when;
        viewer.run(delay);
        ASSERT_TRUE(viewer.step(gba::KEY_LEFT)) << when;
        expectPicture(viewer, cartridge, 0, when);
        EXPECT_LT(viewer.status().cycles, gba::CYCLES_PER_FRAME) << when;
    }
}

// ---- messages ------------------------------------------------------------

// A message is white text on black in the middle rows, nothing elsewhere.
void expectMessage(const std::vector<uint16_t>& screen) {
    EXPECT_GT(whitePixels(screen, 60, 100), 30);
    EXPECT_EQ(whitePixels(screen, 0, 50), 0);
    for (uint16_t p : screen) ASSERT_TRUE(p == 0 || p == 0x7FFF);
}

// An 8 x 8 grey baseline stream with one DC code ("0": no difference), the
// AC table given, and entropy-coded data from the bits given ('0' and '1',
// stuffed and padded with ones here).
std::vector<uint8_t> handMadeGreyStream(uint8_t acLength, uint8_t acSymbol,
                                        const std::string& bits) {
    std::vector<uint8_t> s = {0xFF, 0xD8, 0xFF, 0xDB, 0, 67, 0};  // DQT: table 0, all ones
    s.insert(s.end(), 64, 1);
    const uint8_t frame[] = {0xFF, 0xC0, 0, 11, 8, 0, 8, 0, 8, 1, 1, 0x11, 0};
    s.insert(s.end(), std::begin(frame), std::end(frame));
    // DHT: DC table 0, one code of length 1 for category 0; AC table 0, one
    // code of length acLength for acSymbol.
    std::vector<uint8_t> dht = {0xFF, 0xC4, 0, 2 + 2 * 17 + 2, 0x00, 1};
    dht.insert(dht.end(), 15, 0);
    dht.push_back(0);
    dht.push_back(0x10);
    for (int l = 1; l <= 16; ++l) dht.push_back(l == acLength ? 1 : 0);
    dht.push_back(acSymbol);
    s.insert(s.end(), dht.begin(), dht.end());
    const uint8_t scan[] = {0xFF, 0xDA, 0, 8, 1, 1, 0x00, 0, 63, 0};
    s.insert(s.end(), std::begin(scan), std::end(scan));
    std::string padded = bits + std::string((8 - bits.size() % 8) % 8 + 16, '1');
    for (size_t i = 0; i + 8 <= padded.size(); i += 8) {
        uint8_t byte = uint8_t(std::stoi(padded.substr(i, 8), nullptr, 2));
        s.push_back(byte);
        if (byte == 0xFF) s.push_back(0x00);
    }
    s.insert(s.end(), {0xFF, 0xD9});
    return s;
}

TEST(ViewerInEmulator, DamagedOrUnsupportedPicturesShowAMessageAndKeysGoOn) {
    std::vector<uint8_t> good = solidPicture(32, 32, 200, 50, 50);
    std::vector<uint8_t> cut = encodeJpeg(makeTestPicture(240, 160, 5), 240, 160, JpegOptions{});
    cut.resize(cut.size() / 2);
    JpegOptions progressive444;
    progressive444.lumaH = progressive444.lumaV = 1;
    progressive444.progressive = true;
    JpegOptions arithmetic;
    arithmetic.arithmetic = true;
    struct Case {
        std::vector<uint8_t> stream;
        JpegResult expected;
    } cases[] = {
        {cut, JPEG_TRUNCATED},
        {encodeJpeg(makeTestPicture(240, 160, 6), 240, 160, progressive444), JPEG_PROGRESSIVE_TOO_LARGE},
        {encodeJpeg(makeTestPicture(32, 32, 6), 32, 32, arithmetic), JPEG_ARITHMETIC},
        {std::vector<uint8_t>(300, 0x55), JPEG_NOT_JPEG},
        // Runs of 15 zeros and a coefficient ("0" and one value bit, short
        // enough for the 8-bit look-up) until k passes 63.
        {handMadeGreyStream(1, 0xF1, "0" "01" "01" "01" "01"), JPEG_DAMAGED},
        // The same with 10 value bits, past the look-up.
        {handMadeGreyStream(1, 0xFA, "0" "01000000000" "01000000000" "01000000000" "01000000000"),
         JPEG_DAMAGED},
        // An AC bit pattern that is no code.
        {handMadeGreyStream(2, 0x01, "0" "11"), JPEG_DAMAGED},
    };
    std::vector<std::vector<uint8_t>> streams{good};
    for (const Case& c : cases) streams.push_back(c.stream);
    streams.push_back(good);
    const auto cartridge = assembleCartridge(viewerProgram(), streams);
    ViewerDriver viewer;
    ASSERT_TRUE(viewer.boot(cartridge));
    for (uint32_t i = 1; i <= std::size(cases); ++i) {
        ASSERT_TRUE(viewer.step(gba::KEY_RIGHT));
        EXPECT_EQ(viewer.status().result, uint32_t(cases[i - 1].expected));
        expectMessage(viewer.screen());
        EXPECT_EQ(viewer.screen(), handheldScreen(cartridge, i)) << "the message, to the pixel";
    }
    ASSERT_TRUE(viewer.step(gba::KEY_RIGHT));
    EXPECT_EQ(viewer.status().result, 0u);
    EXPECT_EQ(viewer.screen(), handheldScreen(cartridge, uint32_t(streams.size() - 1)));
}

// Blocks left and right of the part on screen are decoded but not shown, and
// must leave nothing behind for the blocks after them. Vertical stripes give
// the hidden blocks coefficients along row 0 and none below, which a
// clearing with rows and columns mixed up would leave; the checkerboard on
// screen has none in row 0 and reads the rest of those columns. Its blocks
// are the same with the stripes beside them or without, so the screens
// must be the same to the pixel (against libjpeg, one block off would stay
// within the tolerance).
TEST(ViewerInEmulator, BlocksOffScreenLeaveNothingBehind) {
    auto picture = [](int margin) {
        const int width = 240 + 2 * margin, height = 32;
        std::vector<uint8_t> rgb;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const bool hidden = x < margin || x >= width - margin;
                const int across = x % 4 < 2 ? 1 : -1, down = y % 4 < 2 ? 1 : -1;
                for (int c = 0; c < 3; ++c)
                    rgb.push_back(uint8_t(hidden ? 128 + (60 - 20 * c) * across
                                                 : 128 + (40 + 20 * c) * across * down));
            }
        return encodeJpeg(rgb, width, height, JpegOptions{});
    };
    ViewerDriver viewer;
    ASSERT_TRUE(viewer.boot(assembleCartridge(viewerProgram(), {picture(16), picture(0)})));
    EXPECT_EQ(viewer.status().result, 0u);
    std::vector<uint16_t> withHidden = viewer.screen();
    ASSERT_TRUE(viewer.step(gba::KEY_RIGHT));
    EXPECT_EQ(viewer.status().result, 0u);
    EXPECT_EQ(withHidden, viewer.screen());
}

// Runs of sixteen zeros may take the coefficient index past the block's
// end without a coefficient there: libjpeg takes that as the block's end,
// and so must the viewer.
// A cartridge of the one stream: shown, the screen the host's decoder gives
// to the pixel and libjpeg's within the tolerance.
void expectShownAsTheHostAndLibjpegShowIt(const std::vector<uint8_t>& stream) {
    const auto cartridge = assembleCartridge(viewerProgram(), {stream});
    ViewerDriver viewer;
    ASSERT_TRUE(viewer.boot(cartridge));
    EXPECT_EQ(viewer.status().result, 0u);
    EXPECT_EQ(viewer.screen(), handheldScreen(cartridge, 0));
    ScreenDifference d = compareScreens(viewer.screen(), referenceScreen(stream));
    EXPECT_TRUE(closeEnough(d)) << d.describe();
}

TEST(ViewerInEmulator, ZeroRunsPastTheBlockEndAreNoDamage) {
    expectShownAsTheHostAndLibjpegShowIt(handMadeGreyStream(1, 0xF0, "0" "0" "0" "0" "0"));
}

// A code of 8 bits whose value bits do not fit in the look-up with it: its
// entry names the code (symbol 0x01, 8 bits) and the value bit is read
// after it; taken as the end of block, the block would stop at its first
// coefficient. 63 coefficients of +1, each "00000000" "1".
TEST(ViewerInEmulator, AnEightBitCodeReadsItsValueBitsAfterTheLookup) {
    std::string bits = "0";
    for (int k = 1; k < 64; ++k) bits += "000000001";
    expectShownAsTheHostAndLibjpegShowIt(handMadeGreyStream(8, 0x01, bits));
}

std::vector<uint8_t> withTableWord(std::vector<uint8_t> image, size_t word, uint32_t value) {
    for (int b = 0; b < 4; ++b) image[0x8000 + 4 * word + size_t(b)] = uint8_t(value >> (8 * b));
    return image;
}

TEST(ViewerInEmulator, EmptyOrDamagedTableShowsNoPictures) {
    auto streams = flatPictures(3);
    std::vector<uint8_t> valid = assembleCartridge(viewerProgram(), streams);
    struct Case {
        const char* name;
        std::vector<uint8_t> image;
    } cases[] = {
        {"no streams", assembleCartridge(viewerProgram(), {})},
        {"count 0", withTableWord(valid, 1023, 0)},
        {"count 1024", withTableWord(valid, 1023, 1024)},
        {"first offset not 0x1000", withTableWord(valid, 0, 0x1004)},
        {"offsets not growing", withTableWord(valid, 2, 0x1000)},
        {"offset past 32 MiB", withTableWord(valid, 2, 0x02000000)},
        {"table missing", viewerProgram()},
    };
    for (const Case& c : cases) {
        ViewerDriver viewer;
        ASSERT_TRUE(viewer.boot(c.image)) << c.name;
        EXPECT_EQ(viewer.status().result, VIEWER_NO_PICTURES) << c.name;
        EXPECT_EQ(viewer.status().count, 0u) << c.name;
        std::vector<uint16_t> screen = viewer.screen();
        expectMessage(screen);
        viewer.press(gba::KEY_RIGHT);
        viewer.run(10);
        EXPECT_EQ(viewer.screen(), screen) << c.name << ": keys do nothing";
    }
}

// ---- robustness ----------------------------------------------------------

TEST(ViewerInEmulator, FlippedAndCutStreamsNeverHang) {
    std::vector<std::vector<uint8_t>> originals;
    JpegOptions restart;
    restart.restartInterval = 2;
    JpegOptions progressive;
    progressive.progressive = true;
    JpegOptions grey;
    grey.grey = true;
    for (const JpegOptions& o : {JpegOptions{}, restart, progressive, grey})
        originals.push_back(encodeJpeg(makeTestPicture(64, 48, 9), 64, 48, o));
    std::mt19937 random(424242);
    std::vector<std::vector<uint8_t>> streams;
    for (int i = 0; i < 320; ++i) {
        std::vector<uint8_t> s = originals[size_t(i) % originals.size()];
        if (i % 5 == 4) {
            s.resize(1 + random() % s.size());
        } else {
            int flips = 1 + int(random() % 6);
            for (int f = 0; f < flips; ++f) s[random() % s.size()] ^= uint8_t(1 + random() % 255);
        }
        streams.push_back(s);
    }
    ViewerDriver viewer;
    ASSERT_TRUE(viewer.boot(assembleCartridge(viewerProgram(), streams)));
    int messages = 0;
    for (size_t i = 1; i < streams.size(); ++i) {
        ASSERT_TRUE(viewer.step(gba::KEY_RIGHT, 90)) << "stream " << i << " hangs";
        ASSERT_EQ(viewer.status().index, i);
        messages += viewer.status().result != 0;
    }
    EXPECT_GT(messages, 20);
    ASSERT_TRUE(viewer.step(gba::KEY_RIGHT)) << "wraps to the first";
    EXPECT_EQ(viewer.status().index, 0u);
}

// ---- the harness itself --------------------------------------------------

TEST(GbaRun, WritesScreenshotsAndPrintsWords) {
    ScratchDir dir;
    std::string rom = dir.file("show.gba");
    writeFile(rom, assembleCartridge(viewerProgram(), flatPictures(2)));
    std::string exe = (buildDir() / "gba-run").string();
    std::string out = dir.file("out.txt");
    std::string shot = dir.file("shot.png"), last = dir.file("last.png");
    ASSERT_TRUE(run(exe + " " + rom + " --frames 90 --press 30:right --shot 20:" + shot +
                    " --png " + last + " --word 0x0300000C --word 0x03000000 > " + out));
    std::vector<uint8_t> text = readFile(out);
    std::string printed(text.begin(), text.end());
    EXPECT_NE(printed.find("frames: 90\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("word 0x0300000C: 0x00000001\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("word 0x03000000: 0x41544350\n"), std::string::npos) << printed;
    for (const std::string& png : {shot, last}) {
        std::vector<uint8_t> bytes = readFile(png);
        ASSERT_GT(bytes.size(), 24u);
        EXPECT_EQ(bytes[1], 'P');
        EXPECT_EQ(bytes[19], 240);  // IHDR width
        EXPECT_EQ(bytes[23], 160);  // IHDR height
    }
    EXPECT_NE(run(exe + " " + rom + " --press nonsense 2>/dev/null"), true);
    EXPECT_NE(run(exe + " " + dir.file("missing.gba") + " 2>/dev/null"), true);
}

TEST(GbaRun, ParsesKeyNames) {
    uint32_t keys = 0;
    EXPECT_TRUE(gba::parseKeys("start+Select", keys));
    EXPECT_EQ(keys, gba::KEY_START | gba::KEY_SELECT);
    EXPECT_TRUE(gba::parseKeys("L", keys));
    EXPECT_EQ(keys, gba::KEY_L);
    EXPECT_FALSE(gba::parseKeys("X", keys));
    EXPECT_FALSE(gba::parseKeys("A+", keys));
}

TEST(MainBin, HeaderAndSize) {
    std::vector<uint8_t> program = viewerProgram();
    ASSERT_GE(program.size(), 0xC0u);
    EXPECT_LE(program.size(), 32768u);
    EXPECT_EQ(program[3], 0xEA) << "an ARM branch at 0";
    for (size_t i = 4; i < 0xA0; ++i) ASSERT_EQ(program[i], 0) << "logo area at " << i;
    EXPECT_EQ(std::string(program.begin() + 0xA0, program.begin() + 0xA7), "PICARTA");
    EXPECT_EQ(program[0xB2], 0x96);
    unsigned sum = 0;
    for (size_t i = 0xA0; i <= 0xBC; ++i) sum += program[i];
    EXPECT_EQ(program[0xBD], uint8_t(-(sum + 0x19)));
    // The ID string by which emulators and flash cartridges give it SRAM,
    // word aligned, once.
    const std::string bytes(program.begin(), program.end()), id = "SRAM_V";
    const size_t at = bytes.find(id);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(at % 4, 0u);
    EXPECT_EQ(bytes.find(id, at + 1), std::string::npos);
    for (size_t i = at + id.size(); i < at + id.size() + 3; ++i)
        EXPECT_TRUE(bytes[i] >= '0' && bytes[i] <= '9') << "SRAM_Vnnn";
}

}  // namespace
