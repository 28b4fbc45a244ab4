// What keeping previews costs a batch add and what it saves a click: the
// add of all the files on one worker per core without and with keeping the
// preview of every file it decodes, taking turns, then for each file a
// fresh preview (every core) against taking the kept one. Medians.
//
//   kept_previews [--rounds N] FILE...

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "picture_list.h"
#include "bench_args.h"
#include "picture_settings.h"
#include "preview.h"
#include "preview_cache.h"

using namespace picarta;
using bench::median;

namespace {

// The span ends after work returns, so what the callable builds locally is also released inside
// it: the time of an add includes freeing its list and previews.
double seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    int first = 1;
    const int rounds = bench::roundsOption(argc, argv, 5, first);
    // With "--rounds 7" and no file, first and argc are both 3, which ends here; "--rounds" as the
    // only argument counts as a file name.
    if (first >= argc) {
        std::fprintf(stderr, "usage: kept_previews [--rounds N] FILE...\n");
        return 2;
    }
    const std::vector<std::string> files(argv + first, argv + argc);
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());

    std::vector<double> plain, keeping;
    // Both outlive the rounds: the last keeping round fills them, and the lookups timed further
    // down read them.
    PreviewCache cache;
    PictureList list;
    for (int round = 0; round < rounds; ++round) {
        plain.push_back(seconds([&] {
            PictureList added;
            added.addSelectedFiles(files, FACTORY_SETTINGS, {}, cores);
        }));
        keeping.push_back(seconds([&] {
            PreviewCache kept;
            BatchSteps steps;
            // Moves the decoded picture into the cache and holds kept by reference, so kept is
            // declared before the add and outlives it.
            steps.decoded = [&](const PictureEntry& row, uint64_t length, Picture& picture) {
                kept.keepDecoded(row.path, length, row.settings, std::move(picture));
            };
            PictureList added;
            added.addSelectedFiles(files, FACTORY_SETTINGS, steps, cores);
            // Only the last round hands its previews on. A file without a stamp or a kept preview
            // is passed over here and ends the program later, at its timed lookup.
            if (round == rounds - 1) {
                list = added;
                for (const PictureEntry& row : added.rows())
                    if (auto stamp = fileStampOf(row.path))
                        if (auto preview = kept.find(row.path, *stamp, row.settings))
                            cache.keep(row.path, *stamp, row.settings, std::move(*preview));
            }
        }));
    }
    // With a file left out, the batch times would cover less work than the printed file count
    // claims.
    if (list.rowCount() != int(files.size())) {
        std::fprintf(stderr, "kept_previews: only %d of %zu files could be added\n", list.rowCount(),
                     files.size());
        return 1;
    }
    // b / a is the price of keeping: 2.0 s without and 2.2 s with it print as 1.10 x.
    const double a = median(plain), b = median(keeping);
    std::printf("batch add of %zu files on %u workers (median of %d rounds, taking turns)\n",
                files.size(), cores, rounds);
    std::printf("  without keeping previews %8.3f s\n", a);
    std::printf("  keeping every preview    %8.3f s  (%.2f x, %zu kept, %.1f MiB)\n", b, b / a,
                cache.previewsKept(), cache.bytesKept() / 1048576.0);

    std::printf("%-40s %12s %12s\n", "picture", "fresh", "kept");
    for (const PictureEntry& row : list.rows()) {
        std::vector<double> fresh, kept;
        for (int round = 0; round < rounds; ++round) {
            fresh.push_back(seconds([&] { makePreview(row.path, row.settings, cores); }));
            kept.push_back(seconds([&] {
                const std::optional<FileStamp> stamp = fileStampOf(row.path);
                // Reading the stamp is timed too, because the lookup needs it. A miss ends the
                // run, since a failed lookup would otherwise pass for a fast one.
                if (!stamp || !cache.find(row.path, *stamp, row.settings)) std::exit(1);
            }));
        }
        const char* name = std::strrchr(row.path.c_str(), '/');
        std::printf("%-40s %10.1fms %10.3fms\n", name ? name + 1 : row.path.c_str(),
                    median(fresh) * 1000, median(kept) * 1000);
    }
    return 0;
}
