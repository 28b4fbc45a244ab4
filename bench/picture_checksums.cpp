// Prints one checksum per operation of a fixed set of resamples, gamma curves
// and quarter turns on generated pictures. Two builds of the imaging code
// (say, one with -march=native) must print the same lines; the native-build
// test compares them.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "picture.h"

using namespace picarta;

namespace {

// An earlier result passed as hash is continued over another buffer, and an empty buffer returns
// it unchanged. The multiplication wraps modulo 2^64.
uint64_t fnv1a(const std::vector<uint8_t>& bytes, uint64_t hash = 1469598103934665603ull) {
    for (uint8_t b : bytes) {
        hash ^= b;
        hash *= 1099511628211ull;
    }
    return hash;
}

uint64_t checksum(const Picture& picture) {
    const RasterImage& image = picture.raster();
    uint64_t hash = fnv1a(image.pixels);
    hash = fnv1a(image.alpha, hash);
    // The size goes into the hash too, width in the upper 32 bits and height in the lower, so
    // equal bytes laid out as 100x50 and 50x100 give different checksums.
    return hash ^ (uint64_t(image.width) << 32) ^ image.height;
}

// Noise, or smooth ramps (where float rounding near whole values shows most).
Picture generated(uint32_t width, uint32_t height, bool noise, uint32_t seed) {
    RasterImage image;
    std::string error;
    if (!allocateRaster(image, width, height, 24, false, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::exit(1);
    }
    std::mt19937 random(seed);  // the engine's sequence is fixed by the standard
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* p = image.row(y) + 3 * size_t(x);
            if (noise) {
                // The engine's raw output is cut to its low eight bits because the standard's
                // distributions may differ between libraries; separate statements fix the order of
                // the draws.
                p[0] = uint8_t(random());
                p[1] = uint8_t(random());
                p[2] = uint8_t(random());
            } else {
                // The last column reaches exactly 255: at width 7 the values run 0, 42, 85, 127,
                // 170, 212, 255. A side of one pixel divides by 1 and gives 0. The third channel
                // wraps instead: x + y = 37 gives 259, stored as 3.
                p[0] = uint8_t(x * 255 / (width > 1 ? width - 1 : 1));
                p[1] = uint8_t(y * 255 / (height > 1 ? height - 1 : 1));
                p[2] = uint8_t((x + y) * 7);
            }
        }
    Picture picture;
    picture.assign(std::move(image), 1);
    return picture;
}

}  // namespace

int main() {
    struct Size {
        uint32_t width, height, newWidth, newHeight;
    } sizes[] = {{640, 480, 240, 160}, {100, 50, 240, 128}, {97, 61, 13, 7},  {123, 77, 301, 199},
                 {200, 140, 100, 100}, {7, 5, 23, 19},      {240, 100, 240, 160}, {1600, 900, 284, 160},
                 {301, 199, 123, 77},  {50, 10, 20, 30}};
    for (const Size& s : sizes)
        for (bool noise : {true, false}) {
            const Picture source = generated(s.width, s.height, noise, s.width * 7919 + s.height);
            for (int method : {0, 1, 2}) {
                Picture picture = source;
                const bool ok = picture.Resample(s.newWidth, s.newHeight, method);
                std::printf("resample %ux%u to %ux%u %s method %d: %d %016llx\n", s.width, s.height,
                            s.newWidth, s.newHeight, noise ? "noise" : "ramps", method, int(ok),
                            (unsigned long long)checksum(picture));
            }
        }
    // At width 256 the first channel equals x, so each of the 99 curves, gamma 1.04 to 4.96, meets
    // every byte value from 0 to 255.
    const Picture ramp = generated(256, 3, false, 0);
    for (int step = 1; step < 100; ++step) {
        Picture picture = ramp;
        const float gamma = float(1.0 + 0.04 * double(step));
        const bool ok = picture.Gamma(gamma);
        std::printf("gamma step %d: %d %016llx\n", step, int(ok), (unsigned long long)checksum(picture));
    }
    // The turns build on each other, so the size alternates between 23x37 and 37x23 and the fourth
    // turn ends at the size it started from.
    Picture turned = generated(37, 23, true, 5);
    for (int turn = 1; turn <= 4; ++turn) {
        const bool ok = turned.RotateRight();
        std::printf("turn %d: %d %016llx\n", turn, int(ok), (unsigned long long)checksum(turned));
    }
    return 0;
}
