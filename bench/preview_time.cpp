// Times the window's preview of each picture (read, decode, the conversion
// by the settings a new row gets from the factory defaults) with its decode
// on one thread and on every core, taking turns, and prints the medians.
//
//   preview_time [--rounds N] FILE...

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench_args.h"
#include "picture_settings.h"
#include "preview.h"

using namespace picarta;
using bench::median;

namespace {

double timePreview(const std::string& path, const PictureSettings& settings, unsigned threads) {
    const auto start = std::chrono::steady_clock::now();
    const PreviewPictures preview = makePreview(path, settings, threads);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!preview.source.IsValid()) {
        std::fprintf(stderr, "preview_time: %s could not be loaded\n", path.c_str());
        std::exit(1);
    }
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    int first = 1;
    const int rounds = bench::roundsOption(argc, argv, 5, first);
    if (first >= argc) {
        std::fprintf(stderr, "usage: preview_time [--rounds N] FILE...\n");
        return 2;
    }
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    std::printf("%-40s %10s %10s %8s   (median of %d rounds, %u cores)\n", "picture", "1 thread",
                "all cores", "ratio", rounds, cores);
    double totalOne = 0, totalAll = 0;
    for (int i = first; i < argc; ++i) {
        // A first preview, not timed, gives the size the row's settings
        // depend on.
        const PreviewSummary size = makePreview(argv[i], FACTORY_SETTINGS).summary;
        const PictureSettings settings =
            settingsForNewPicture(FACTORY_SETTINGS, size.sourceWidth, size.sourceHeight);
        std::vector<double> one, all;
        for (int round = 0; round < rounds; ++round) {
            one.push_back(timePreview(argv[i], settings, 1));
            all.push_back(timePreview(argv[i], settings, cores));
        }
        const double a = median(one), b = median(all);
        totalOne += a;
        totalAll += b;
        const char* name = std::strrchr(argv[i], '/');
        std::printf("%-40s %9.3fs %9.3fs %7.2fx\n", name ? name + 1 : argv[i], a, b, a / b);
    }
    std::printf("%-40s %9.3fs %9.3fs %7.2fx\n", "all", totalOne, totalAll, totalOne / totalAll);
    return 0;
}
