// Times the status rule's look at a JPEG's stream (the viewer's decoder, then
// libjpeg's entropy decoding) against the probe's decode of the same file,
// taking turns, and prints the medians per picture.
//
//   status_check [--rounds N] FILE...

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "jpeg_clean_decode.h"
#include "picture.h"
#include "picture_file.h"
#include "viewer_check.h"

using namespace picarta;

namespace {

// Sorts its own copy, so the caller's samples keep their order. An even count gives the upper
// middle value: {1, 2, 3, 4} gives 3. The vector must not be empty, which the minimum of one round
// ensures.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Milliseconds of one call of `step`, the mean of `repeats` calls.
template <typename Step>
double millisecondsOf(int repeats, Step step) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < repeats; ++i) step();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
               .count() /
           repeats;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 9;
    int first = 1;
    if (argc > 2 && std::strcmp(argv[1], "--rounds") == 0) {
        // atoi gives 0 for text that is no number; max turns that or a negative count into one
        // round.
        rounds = std::max(1, std::atoi(argv[2]));
        first = 3;
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: status_check [--rounds N] FILE...\n");
        return 2;
    }
    // With the default 9 rounds each step runs 450 times per picture: 50 calls averaged into a
    // sample, then the median of 9 samples.
    constexpr int REPEATS = 50;
    std::printf("%-32s %12s %12s %12s %7s   (ms, median of %d rounds)\n", "picture",
                "whole check", "libjpeg part", "probe decode", "ratio", rounds);
    for (int i = first; i < argc; ++i) {
        std::vector<uint8_t> bytes;
        std::string error;
        // Read once, ahead of the timing, so that loading the file is not part of a sample.
        if (!readPictureFile(argv[i], bytes, error)) {
            std::fprintf(stderr, "status_check: %s %s\n", argv[i], error.c_str());
            return 1;
        }
        std::string why;
        // An untimed first call; a picture that fails it is reported and still timed.
        if (!viewerShowsUnchanged(bytes, why))
            std::printf("%s: not copied (%s)\n", argv[i], why.c_str());
        std::vector<double> check, libjpeg, probe;
        for (int round = 0; round < rounds; ++round) {
            check.push_back(millisecondsOf(REPEATS, [&] { viewerShowsUnchanged(bytes, why); }));
            libjpeg.push_back(millisecondsOf(REPEATS, [&] { jpegDecodesCleanly(bytes, why); }));
            // A new Picture for each call, so its construction and release count towards the
            // probe.
            probe.push_back(millisecondsOf(REPEATS, [&] {
                Picture picture;
                picture.LoadFromMemory(bytes, FORMAT_NONE);
            }));
        }
        const char* slash = std::strrchr(argv[i], '/');
        // A ratio below 1 means the check is cheaper than the decode: 1.5 ms against 3.0 ms prints
        // 0.50.
        std::printf("%-32s %12.3f %12.3f %12.3f %7.2f\n", slash ? slash + 1 : argv[i], median(check),
                    median(libjpeg), median(probe), median(check) / median(probe));
    }
    return 0;
}
