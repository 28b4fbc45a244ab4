#pragma once
// JPEG test pictures and libjpeg as the independent reference for the
// viewer's decoder: encoding with chosen sampling, restart interval and
// progression, and libjpeg's decode laid out on the 240 x 160 screen the way
// the viewer shows it (centred or centre-cropped, chroma replicated), to
// compare with the viewer's dithered 15-bit screen.

#include <cstdint>
#include <string>
#include <vector>

namespace picarta::test {

constexpr int SCREEN_W = 240;
constexpr int SCREEN_H = 160;

// 8-bit RGB, rows top first: smooth shading, hard edges and some grain, so
// that blocks carry both low and high frequencies.
std::vector<uint8_t> makeTestPicture(int width, int height, unsigned seed);

struct JpegOptions {
    int quality = 85;
    bool grey = false;
    int lumaH = 2, lumaV = 2;  // luma sampling factors; chroma stays 1 x 1
    unsigned restartInterval = 0;
    bool progressive = false;
    bool arithmetic = false;
    bool cmyk = false;
    bool rgb = false;  // red, green and blue as they are (an Adobe segment, ids 'R', 'G', 'B')
    bool optimize = false;  // Huffman tables made for this picture instead of the standard ones
};

std::vector<uint8_t> encodeJpeg(const std::vector<uint8_t>& rgb, int width, int height,
                                const JpegOptions& options);

// libjpeg's decode (accurate integer IDCT, chroma replicated as the viewer
// does, or with smoothChroma libjpeg's own smooth upsampling, as desktop
// programs show it) as 8-bit RGB on a black 240 x 160 screen, centred or
// centre-cropped as the viewer shows it; empty when libjpeg refuses the data.
std::vector<uint8_t> referenceScreen(const std::vector<uint8_t>& jpeg, bool smoothChroma = false);

// A screen of 5-bit channels (BGR555) against an 8-bit reference screen, as
// the eye sees the viewer's dithering: both through a 4 x 4 box filter (the
// mean of every 4 x 4 window), the screen's channels scaled by 255 / 31.
struct ScreenDifference {
    double meanAbs = 0;          // per channel, in 8-bit levels, worst channel
    double meanOfChannels = 0;   // the same over all three channels
    double maxAbs = 0;           // largest difference of one window's channel
    std::string describe() const;
};

ScreenDifference compareScreens(const std::vector<uint16_t>& screen,
                                const std::vector<uint8_t>& reference);

// The tolerance for the viewer's decode against libjpeg's.
bool closeEnough(const ScreenDifference& d);

}  // namespace picarta::test
