#pragma once
// JPEG test pictures and libjpeg as the independent reference for the
// viewer's decoder: encoding with chosen sampling, restart interval and
// progression, and libjpeg's decode laid out on the 240 x 160 screen the way
// the viewer shows it (centred or centre-cropped, chroma replicated).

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
    bool rgb = false;  // red, green and blue coded as they are (an Adobe segment, ids 'R', 'G', 'B')
    bool optimize = false;  // Huffman tables made for this picture instead of the standard ones
};

std::vector<uint8_t> encodeJpeg(const std::vector<uint8_t>& rgb, int width, int height,
                                const JpegOptions& options);

// libjpeg's decode (accurate integer IDCT, no smoothing of chroma) in BGR555
// on a black 240 x 160 screen; empty when libjpeg refuses the data.
std::vector<uint16_t> referenceScreen(const std::vector<uint8_t>& jpeg);

struct ScreenDifference {
    double meanAbs = 0;      // per channel, in 5-bit levels, worst channel
    double withinOne = 1;    // share of pixels whose channels all differ by at most 1
    int maxAbs = 0;          // largest channel difference
    std::string describe() const;
};

ScreenDifference compareScreens(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b);

// The tolerance for the viewer's decode against libjpeg's.
bool closeEnough(const ScreenDifference& d);

}  // namespace picarta::test
