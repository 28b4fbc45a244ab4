// Times, for each progressive JPEG given, libjpeg reading its coefficients
// (jpeg_read_coefficients, one thread) against our own decode of its scans
// into blocks (on one thread, or on T with --threads), taking turns, and
// checks that the blocks are the same.
//
//   progressive_scans [--rounds N] [--threads T] FILE...

#include <algorithm>
#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "jpeg_errors.h"
#include "jpeg_progressive_scans.h"
#include "jpeg_stream_layout.h"

using namespace picarta;

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

bool readAll(const char* path, std::vector<uint8_t>& bytes) {
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return false;
    uint8_t buffer[1 << 16];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(file);
    return true;
}

// libjpeg's coefficients, compared with `ours` when given; the time taken.
double libjpegCoefficients(const std::vector<uint8_t>& data, std::vector<ComponentBlocks>* ours,
                           bool& same) {
    jpeg_decompress_struct cinfo{};
    JpegErrorManager errors;
    cinfo.err = installJpegErrors(errors);
    const Clock::time_point start = Clock::now();
    // A libjpeg error in any later call, the comparison's row accesses included, lands here and
    // returns 0 seconds with same set to false. The handler has to be installed and the jump set
    // before the first libjpeg call.
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&cinfo);
        same = false;
        return 0;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&cinfo, TRUE);
    jvirt_barray_ptr* arrays = jpeg_read_coefficients(&cinfo);
    // The clock stops before the comparison. The arrays belong to cinfo, so they must be compared
    // before it is destroyed.
    const double seconds = secondsSince(start);
    same = true;
    if (ours != nullptr) {
        for (int c = 0; c < cinfo.num_components && same; ++c) {
            ComponentBlocks& blocks = (*ours)[size_t(c)];
            for (JDIMENSION r = 0; r < blocks.heightInBlocks && same; ++r) {
                // One block row at a time is borrowed, for reading only, as FALSE says; the
                // pointer holds until the next access.
                JBLOCKARRAY row = (*cinfo.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&cinfo),
                                                                   arrays[c], r, 1, FALSE);
                JBLOCKROW mine = blocks.row(r);
                // Our decoder keeps the DC values apart from the blocks, so they are written into
                // coefficient 0 first; without this the comparison would miss them. It changes the
                // caller's blocks.
                for (JDIMENSION x = 0; x < blocks.widthInBlocks; ++x) mine[x][0] = blocks.dcRow(r)[x];
                same = std::memcmp(row[0], mine, sizeof(JBLOCK) * blocks.widthInBlocks) == 0;
            }
        }
    }
    jpeg_destroy_decompress(&cinfo);
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 3, first = 1;
    unsigned threads = 1;
    // Options come in pairs before the files: with --threads 4 a.jpg, first moves from 1 to 3. An
    // unknown option ends the loop and is taken as a file name, and a value below 1 or not a
    // number becomes 1.
    while (first + 1 < argc && argv[first][0] == '-') {
        if (std::strcmp(argv[first], "--rounds") == 0)
            rounds = std::max(1, std::atoi(argv[first + 1]));
        else if (std::strcmp(argv[first], "--threads") == 0)
            threads = unsigned(std::max(1, std::atoi(argv[first + 1])));
        else
            break;
        first += 2;
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: progressive_scans [--rounds N] [--threads T] FILE...\n");
        return 2;
    }
    std::printf("%-36s %10s %10s %7s   (best of %d rounds; ours on %u threads)\n", "picture", "libjpeg",
                "ours", "ratio", rounds, threads);
    double allTheirs = 0, allOurs = 0;
    for (int i = first; i < argc; ++i) {
        std::vector<uint8_t> data;
        std::optional<Layout> layout;
        // The order matters: the layout is read only from loaded data and dereferenced only once
        // it exists. A skipped file adds nothing to the totals.
        if (!readAll(argv[i], data) || !(layout = readLayout(data)) || !progressionComplete(*layout)) {
            std::printf("%-36s not a progressive JPEG taken here\n", argv[i]);
            continue;
        }
        double theirs = 1e9, ours = 1e9;
        bool same = true, decoded = true;
        for (int round = 0; round < rounds; ++round) {
            bool ignored = false;
            theirs = std::min(theirs, libjpegCoefficients(data, nullptr, ignored));
            const Clock::time_point start = Clock::now();
            // Allocating the blocks counts in our time, as libjpeg's allocation of its arrays
            // counts in its own.
            std::vector<ComponentBlocks> blocks = makeComponentBlocks(*layout);
            decoded = decodeProgressiveScans(data, *layout, threads, blocks);
            ours = std::min(ours, secondsSince(start));
            // Checked once, after our time is taken, through a further libjpeg run. When our
            // decode refuses, same stays true, so the printout below asks decoded first.
            if (round == 0 && decoded) libjpegCoefficients(data, &blocks, same);
        }
        allTheirs += theirs;
        allOurs += ours;
        const char* name = std::strrchr(argv[i], '/');
        // A ratio above 1 means ours is faster: 0.300 s against 0.100 s prints 3.00x.
        std::printf("%-36s %9.3fs %9.3fs %6.2fx%s\n", name ? name + 1 : argv[i], theirs, ours, theirs / ours,
                    !decoded ? "  (ours refused it)" : same ? "" : "  BLOCKS DIFFER");
    }
    std::printf("%-36s %9.3fs %9.3fs %6.2fx\n", "all", allTheirs, allOurs, allTheirs / allOurs);
    return 0;
}
