// Prints how close the handheld's screen comes to libjpeg's decode of the
// same stream, picture by picture of a cartridge image:
//
//   viewer_quality CARTRIDGE
//
// The viewer runs in the emulator (libmgba, as build/gba-run) and pages
// through every picture. Each screen's 5-bit channels, scaled to 8 bits
// (v * 255 / 31), and libjpeg's 8-bit RGB decode of the picture's stream
// (the accurate integer IDCT, its own smooth chroma upsampling), placed on
// the screen as the viewer places it, both go through a 4 x 4 box filter
// (the mean of every 4 x 4 window of the screen); the figure is the mean
// absolute difference of the filtered values, over the windows and the
// three channels, in 8-bit levels (jpeg_reference.h's compareScreens). The
// eye sees fine patterns such as the viewer's dithering as their average,
// and so does the filter.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "jpeg_reference.h"
#include "viewer_harness.h"

int main(int argc, char** argv) {
    using namespace picarta::test;
    if (argc != 2) {
        std::fprintf(stderr, "usage: viewer_quality CARTRIDGE\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<uint8_t> image{std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>()};
    ViewerDriver viewer;
    if (!viewer.boot(image)) {
        std::fprintf(stderr, "%s: the viewer does not start\n", argv[1]);
        return 1;
    }
    const uint32_t count = viewer.status().count;
    std::vector<double> errors;
    std::printf("picture  box-filtered mean absolute error (8-bit levels)\n");
    for (uint32_t i = 0; i < count; ++i) {
        if (i > 0 && !viewer.step(picarta::gba::KEY_RIGHT, 600)) {
            std::fprintf(stderr, "%s: picture %u did not come up\n", argv[1], unsigned(i));
            return 1;
        }
        const std::vector<uint8_t> reference = referenceScreen(cartridgeStream(image, i), true);
        if (viewer.status().result != 0 || reference.empty()) {
            std::printf("%7u  - (not shown)\n", unsigned(i));
        } else {
            errors.push_back(compareScreens(viewer.screen(), reference).meanOfChannels);
            std::printf("%7u  %.2f\n", unsigned(i), errors.back());
        }
        viewer.run(30);  // the decode ahead
    }
    if (errors.empty()) {
        std::fprintf(stderr, "%s: no picture shown\n", argv[1]);
        return 1;
    }
    std::sort(errors.begin(), errors.end());
    const size_t n = errors.size();
    const double median = n % 2 ? errors[n / 2] : (errors[n / 2 - 1] + errors[n / 2]) / 2;
    std::printf("box-filtered mean absolute error: median %.2f, worst %.2f, %zu pictures\n", median,
                errors.back(), n);
    return 0;
}
