// Times the resampling methods on a photograph-sized picture fitted to the
// screen, the case the build meets for nearly every picture.

#include <chrono>
#include <cstdio>
#include <random>
#include <string>

#include "picture.h"

using namespace picarta;

int main(int argc, char** argv) {
    // Both sides must be given, or the default 6000 x 4000 is used.
    const uint32_t width = argc > 2 ? uint32_t(std::stoul(argv[1])) : 6000;
    const uint32_t height = argc > 2 ? uint32_t(std::stoul(argv[2])) : 4000;
    RasterImage image;
    std::string error;
    if (!allocateRaster(image, width, height, 24, false, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    // The fixed seed gives every run of the program the same pixels.
    std::mt19937 random(1);
    for (uint8_t& value : image.pixels) value = uint8_t(random());
    Picture source;
    source.assign(std::move(image), 3);

    // Three runs pass method 0 and differ only in target size. From 6000 x 4000, 240 x 160 divides
    // both sides by exactly 25, while 240 x 180 divides the height by about 22.2.
    struct Run {
        const char* name;
        long w, h;
        int method;
    } runs[] = {{"area", 240, 160, 0}, {"point", 240, 160, 1}, {"b-spline", 240, 160, 2},
                {"bilinear", 240, 180, 0}, {"enlarge 2x bilinear", long(width) * 2, long(height), 0}};
    for (const Run& run : runs) {
        // The copy is made before the clock starts, and every run begins from the full-size
        // picture.
        Picture picture = source;
        const auto start = std::chrono::steady_clock::now();
        const bool ok = picture.Resample(run.w, run.h, run.method);
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        std::printf("%u x %u to %ld x %ld %-20s %8.1f ms%s\n", width, height, run.w, run.h, run.name,
                    ms, ok ? "" : " (refused)");
    }
    return 0;
}
