// The viewer in the emulator against the host's build of the same decoder,
// on pictures placed every way the screen takes them and on randomly
// damaged streams: the hot loops are assembly on the GBA and C on the host,
// and for every stream both must give the same result and, where a picture
// comes out, the same pixels. Against libjpeg a difference in a block or two
// would stay inside the tolerance; here none may.
#include <gtest/gtest.h>

#include <random>

#include "handheld_screen.h"
#include "jpeg.h"
#include "jpeg_reference.h"
#include "viewer_harness.h"

using namespace picarta::test;
namespace gba = picarta::gba;

namespace {

// One of a few kinds of damage, once to six times, past the headers; now
// and then the stream cut short as well.
std::vector<uint8_t> damaged(std::vector<uint8_t> s, std::mt19937& random) {
    const size_t headers = 700;
    const unsigned kind = random() % 4;
    for (unsigned times = 1 + random() % 6; times > 0; --times) {
        const size_t at = headers + random() % (s.size() - headers - 2);
        if (kind == 0)
            s[at] ^= uint8_t(1u << (random() % 8));
        else if (kind == 1)
            s[at] = uint8_t(random());
        else if (kind == 2)
            s[at] = 0xFF;  // a marker or a stuffed byte where none was
        else
            s.erase(s.begin() + long(at), s.begin() + long(at + 1 + random() % 5));
    }
    if (random() % 5 == 0) s.resize(headers + random() % (s.size() - headers));
    return s;
}

// Stripes of pure and mixed primaries, a few pixels wide: their hard edges
// ring past black and full level in every channel. Upright ones give
// blocks whose coefficients are all in the first row.
std::vector<uint8_t> saturatedStripes(int width, int height, bool upright = false) {
    static const uint8_t colours[][3] = {{255, 0, 0}, {0, 255, 0},   {0, 0, 255}, {255, 255, 0},
                                         {0, 255, 255}, {255, 0, 255}, {255, 255, 255}, {0, 0, 0}};
    std::vector<uint8_t> rgb;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint8_t* c = colours[upright ? (x / 5) % 8 : ((x + y / 3) / 5 + y / 11) % 8];
            rgb.insert(rgb.end(), c, c + 3);
        }
    }
    return rgb;
}

std::vector<uint16_t> hostScreen(const std::vector<uint8_t>& stream, JpegResult* result) {
    std::vector<uint16_t> host(JPEG_SCREEN_WIDTH * JPEG_SCREEN_HEIGHT, 0);
    JpegInfo info;
    *result = jpegDecode(stream.data(), uint32_t(stream.size()), host.data(), &info);
    return host;
}

}  // namespace

// Whole MCUs (the assembly loop), MCUs cut at even columns (two and four
// pixels in) and pictures narrower and lower than the screen or at odd
// places (the C loop's ways), colours that leave the range, and RGB: the
// colour conversion's every way, its dither included. Upright
// stripes take the IDCT's way for blocks with one row of coefficients.
TEST(ViewerInEmulator, PicturesOfEveryPlacingGiveTheHostDecodersPixels) {
    enum Picture { SMOOTH, STRIPES, UPRIGHT_STRIPES };
    struct Case {
        const char* name;
        int width, height;
        Picture picture;
        bool rgb = false;
    };
    const Case cases[] = {{"whole MCUs", 240, 160, SMOOTH},
                          {"red, green and blue", 240, 160, STRIPES, true},
                          {"red, green and blue at odd places", 117, 91, SMOOTH, true},
                          {"whole MCUs, saturated", 240, 160, STRIPES},
                          {"upright stripes", 240, 160, UPRIGHT_STRIPES},
                          {"cut 2 pixels in", 244, 164, STRIPES},
                          {"cut 4 pixels in", 248, 168, STRIPES},
                          {"smaller, centred", 232, 150, STRIPES},
                          {"odd places", 117, 91, STRIPES}};
    std::vector<std::vector<uint8_t>> streams;
    for (const Case& c : cases) {
        const bool upright = c.picture == UPRIGHT_STRIPES;
        const std::vector<uint8_t> rgb = c.picture == SMOOTH
                                             ? makeTestPicture(c.width, c.height, 21)
                                             : saturatedStripes(c.width, c.height, upright);
        JpegOptions options;
        options.rgb = c.rgb;
        streams.push_back(encodeJpeg(rgb, c.width, c.height, options));
    }
    ViewerDriver viewer;
    ASSERT_TRUE(viewer.boot(assembleCartridge(viewerProgram(), streams)));
    for (size_t i = 0; i < streams.size(); ++i) {
        if (i > 0) {
            ASSERT_TRUE(viewer.step(gba::KEY_RIGHT)) << cases[i].name;
        }
        JpegResult expected;
        const std::vector<uint16_t> host = hostScreen(streams[i], &expected);
        ASSERT_EQ(expected, JPEG_OK) << cases[i].name;
        ASSERT_EQ(viewer.status().result, uint32_t(JPEG_OK)) << cases[i].name;
        EXPECT_EQ(viewer.screen(), host) << cases[i].name;
    }
}

TEST(ViewerInEmulator, DamagedStreamsGiveTheHostDecodersResults) {
    JpegOptions restarts, ownTables, grey, sampled422, progressive, progressiveGrey;
    restarts.restartInterval = 3;
    ownTables.quality = 98;
    ownTables.optimize = true;
    grey.grey = true;
    sampled422.lumaV = 1;
    progressive.progressive = true;
    progressiveGrey.progressive = progressiveGrey.grey = true;
    const std::vector<std::vector<uint8_t>> sources = {
        encodeJpeg(makeTestPicture(240, 160, 3), 240, 160, JpegOptions{}),
        encodeJpeg(makeTestPicture(240, 160, 4), 240, 160, restarts),
        encodeJpeg(makeTestPicture(240, 160, 5), 240, 160, ownTables),
        encodeJpeg(makeTestPicture(272, 170, 6), 272, 170, JpegOptions{}),
        encodeJpeg(makeTestPicture(240, 160, 7), 240, 160, grey),
        encodeJpeg(makeTestPicture(240, 160, 8), 240, 160, sampled422),
        encodeJpeg(makeTestPicture(240, 160, 9), 240, 160, progressive),
        encodeJpeg(makeTestPicture(300, 200, 10), 300, 200, progressiveGrey)};
    std::mt19937 random(12345);
    int pictures = 0;
    for (int cartridge = 0; cartridge < 20; ++cartridge) {
        std::vector<std::vector<uint8_t>> streams;
        for (int i = 0; i < 12; ++i) streams.push_back(damaged(sources[random() % sources.size()], random));
        // The last stream is read up to the end of the cartridge, not of
        // its own bytes; an undamaged one there keeps the others' ends exact.
        streams.push_back(sources[0]);
        ViewerDriver viewer;
        ASSERT_TRUE(viewer.boot(assembleCartridge(viewerProgram(), streams), 400));
        for (size_t i = 0; i < streams.size(); ++i) {
            if (i > 0) {
                ASSERT_TRUE(viewer.step(gba::KEY_RIGHT, 400)) << "cartridge " << cartridge << ", stream " << i;
            }
            JpegResult expected;
            const std::vector<uint16_t> host = hostScreen(streams[i], &expected);
            ASSERT_EQ(viewer.status().result, uint32_t(expected))
                << "cartridge " << cartridge << ", stream " << i;
            if (expected == JPEG_OK) {
                EXPECT_EQ(viewer.screen(), host) << "cartridge " << cartridge << ", stream " << i;
                ++pictures;
            }
        }
    }
    // Some of the damaged streams still make a picture, so pixels were compared.
    EXPECT_GT(pictures, 40);
}

// A stream cut short shows the same wherever it is on the cartridge: in the
// middle its end is the next stream's start; as the last one the viewer
// finds where the image ends instead of decoding what it reads past it. The
// emulator reads zeros past an image whose size is no power of two and the
// open bus past one whose size is.
TEST(ViewerInEmulator, CutStreamsShowTheSameAsTheLastPicture) {
    JpegOptions progressive;
    progressive.progressive = true;
    const std::vector<uint8_t> sources[] = {
        encodeJpeg(makeTestPicture(240, 160, 13), 240, 160, JpegOptions{}),
        encodeJpeg(makeTestPicture(240, 160, 14), 240, 160, progressive)};
    struct Case {
        std::string name;
        std::vector<uint8_t> stream;
    };
    std::vector<Case> cases;
    for (int kind = 0; kind < 2; ++kind) {
        const std::vector<uint8_t>& whole = sources[kind];
        const std::string name = kind ? "progressive" : "baseline";
        for (int percent : {10, 50, 90})
            cases.push_back({name + " cut at " + std::to_string(percent) + " %",
                             {whole.begin(), whole.begin() + long(whole.size() * percent / 100)}});
        ASSERT_EQ(whole[whole.size() - 2], 0xFF);
        ASSERT_EQ(whole[whole.size() - 1], 0xD9);
        cases.push_back({name + " without its end marker", {whole.begin(), whole.end() - 2}});
    }
    const std::vector<uint8_t> neighbour =
        encodeJpeg(makeTestPicture(64, 48, 15), 64, 48, JpegOptions{});
    enum Placing { BETWEEN_TWO, LAST_ZEROS_PAST, LAST_OPEN_BUS_PAST };
    const char* placings[] = {"between two", "the last picture, zeros past the image",
                              "the last picture, the open bus past the image"};
    int shown = 0, cutShort = 0;
    for (const Case& c : cases) {
        const std::vector<uint8_t> exact =
            assembleCartridge(viewerProgram(), {neighbour, c.stream});
        const std::vector<uint16_t> expected =
            picarta::handheld::screen(exact.data(), exact.size(), 1);
        JpegResult result;
        hostScreen(c.stream, &result);
        shown += result == JPEG_OK;
        cutShort += result == JPEG_TRUNCATED;
        for (Placing placing : {BETWEEN_TWO, LAST_ZEROS_PAST, LAST_OPEN_BUS_PAST}) {
            const std::string when = c.name + ", " + placings[placing];
            std::vector<uint8_t> image;
            if (placing == BETWEEN_TWO) {
                image = assembleCartridge(viewerProgram(), {neighbour, c.stream, neighbour});
            } else if (placing == LAST_ZEROS_PAST) {
                image = exact;
                ASSERT_NE(image.size() & (image.size() - 1), 0u) << when;
            } else {
                // The first picture padded past its end marker, so that the
                // image is 64 or 128 KiB.
                const size_t total = exact.size() <= 0x10000 ? 0x10000 : 0x20000;
                std::vector<uint8_t> padded = neighbour;
                padded.resize(neighbour.size() + total - exact.size(), 0x5A);
                image = assembleCartridge(viewerProgram(), {padded, c.stream});
                ASSERT_EQ(image.size(), total) << when;
            }
            ViewerDriver viewer;
            ASSERT_TRUE(viewer.boot(image)) << when;
            ASSERT_TRUE(viewer.step(gba::KEY_RIGHT, 120)) << when;
            ASSERT_EQ(viewer.status().index, 1u) << when;
            EXPECT_EQ(viewer.status().result, uint32_t(result))
                << when << ": " << jpegResultText(JpegResult(viewer.status().result));
            EXPECT_EQ(viewer.screen(), expected) << when;
        }
    }
    // Both outcomes come up: streams that show what they hold, others cut short.
    EXPECT_GT(shown, 0);
    EXPECT_GT(cutShort, 0);
}
