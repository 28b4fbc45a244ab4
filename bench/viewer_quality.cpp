// Prints how close the handheld's screen comes to libjpeg's decode of the
// same stream, picture by picture of a cartridge image:
//
//   viewer_quality CARTRIDGE
//
// The viewer runs in the emulator (libmgba, as build/gba-run) and pages
// through every picture. Each screen's 5-bit channels, scaled to 8 bits
// (v * 255 / 31), and libjpeg's 8-bit RGB decode of the picture's stream
// (its default settings: the accurate integer IDCT, smooth chroma
// upsampling), placed on the screen as the viewer places it, both go
// through a 4 x 4 box filter (the mean of every 4 x 4 window inside the
// picture); the figure is the mean absolute difference of the filtered
// values, over the windows and the three channels, in 8-bit levels. The
// eye sees fine patterns such as the viewer's dithering as their average,
// and so does the filter.
#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "gba_session.h"
#include "viewer_status.h"

namespace {

constexpr int W = picarta::gba::SCREEN_WIDTH;
constexpr int H = picarta::gba::SCREEN_HEIGHT;
constexpr size_t TABLE_AT = 0x8000;

uint32_t word(const std::vector<uint8_t>& image, size_t at) {
    return uint32_t(image[at]) | uint32_t(image[at + 1]) << 8 | uint32_t(image[at + 2]) << 16 |
           uint32_t(image[at + 3]) << 24;
}

struct ErrorTrap {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void onError(j_common_ptr info) { std::longjmp(reinterpret_cast<ErrorTrap*>(info->err)->jump, 1); }
void quiet(j_common_ptr, int) {}

// libjpeg's decode as 8-bit RGB on the screen, and the rectangle the
// picture covers there; false when libjpeg refuses the stream.
struct Reference {
    std::vector<double> rgb = std::vector<double>(size_t(W) * H * 3, 0);
    int left = 0, top = 0, width = 0, height = 0;
};

bool decodeReference(const uint8_t* data, size_t size, Reference& out) {
    jpeg_decompress_struct info{};
    ErrorTrap trap{};
    info.err = jpeg_std_error(&trap.manager);
    trap.manager.error_exit = onError;
    trap.manager.emit_message = quiet;
    std::vector<uint8_t> row;
    if (setjmp(trap.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    const int width = int(info.output_width), height = int(info.output_height);
    const int srcX = width > W ? (width - W) / 2 : 0, srcY = height > H ? (height - H) / 2 : 0;
    out.left = width < W ? (W - width) / 2 : 0;
    out.top = height < H ? (H - height) / 2 : 0;
    out.width = std::min(width, W);
    out.height = std::min(height, H);
    row.resize(size_t(width) * 3);
    while (info.output_scanline < info.output_height) {
        const int y = int(info.output_scanline) - srcY + out.top;
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&info, rows, 1);
        if (y < out.top || y >= out.top + out.height) continue;
        for (int x = 0; x < out.width; ++x)
            for (int c = 0; c < 3; ++c)
                out.rgb[(size_t(y) * W + size_t(out.left + x)) * 3 + size_t(c)] =
                    row[size_t(srcX + x) * 3 + size_t(c)];
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

// The mean absolute difference of the 4 x 4 window means over the
// reference's rectangle.
double boxFilteredError(const std::vector<uint16_t>& screen, const Reference& reference) {
    double total = 0;
    long windows = 0;
    for (int y = reference.top; y + 4 <= reference.top + reference.height; ++y)
        for (int x = reference.left; x + 4 <= reference.left + reference.width; ++x)
            for (int c = 0; c < 3; ++c) {
                double shown = 0, decoded = 0;
                for (int dy = 0; dy < 4; ++dy)
                    for (int dx = 0; dx < 4; ++dx) {
                        const size_t at = size_t(y + dy) * W + size_t(x + dx);
                        shown += ((screen[at] >> (5 * c)) & 31) * 255.0 / 31.0;
                        decoded += reference.rgb[at * 3 + size_t(c)];
                    }
                total += std::fabs(shown - decoded) / 16;
                ++windows;
            }
    return windows ? total / double(windows) : 0;
}

ViewerStatus status(const picarta::gba::Session& session) {
    ViewerStatus s;
    uint32_t* words = reinterpret_cast<uint32_t*>(&s);
    for (size_t i = 0; i < sizeof s / 4; ++i)
        words[i] = session.readWord(VIEWER_STATUS_ADDRESS + uint32_t(4 * i));
    return s;
}

// Runs until the viewer reports a screen after `shown` screens; false when
// none comes within 10 seconds.
bool waitForScreen(picarta::gba::Session& session, uint32_t shown) {
    for (int frame = 0; frame < 600; ++frame) {
        session.runFrames(1);
        const ViewerStatus s = status(session);
        if (s.magic == VIEWER_STATUS_MAGIC && s.shown > shown) {
            session.runFrames(1);  // the copy to the screen
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: viewer_quality CARTRIDGE\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::vector<uint8_t> image{std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>()};
    if (image.size() < TABLE_AT + 4096) {
        std::fprintf(stderr, "%s: no picture table\n", argv[1]);
        return 1;
    }
    const uint32_t count = word(image, TABLE_AT + 4 * 1023);
    picarta::gba::Session session;
    std::string error;
    if (!session.load(image, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::vector<double> errors;
    std::printf("picture  box-filtered mean absolute error (8-bit levels)\n");
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t shown = i == 0 ? 0 : status(session).shown;
        if (i > 0) {
            session.setKeys(picarta::gba::KEY_RIGHT);
            session.runFrames(2);
            session.setKeys(0);
        }
        if (!waitForScreen(session, shown) || status(session).index != i) {
            std::fprintf(stderr, "%s: picture %u did not come up\n", argv[1], unsigned(i));
            return 1;
        }
        const size_t start = TABLE_AT + word(image, TABLE_AT + 4 * i);
        const size_t end =
            i + 1 < count ? TABLE_AT + word(image, TABLE_AT + 4 * (i + 1)) : image.size();
        Reference reference;
        if (status(session).result != 0 ||
            !decodeReference(&image[start], end - start, reference)) {
            std::printf("%7u  - (not shown)\n", unsigned(i));
            continue;
        }
        errors.push_back(boxFilteredError(session.screen().pixels, reference));
        std::printf("%7u  %.2f\n", unsigned(i), errors.back());
        session.runFrames(30);  // the decode ahead
    }
    if (errors.empty()) return 1;
    std::vector<double> sorted = errors;
    std::sort(sorted.begin(), sorted.end());
    const size_t n = sorted.size();
    const double median = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    std::printf("box-filtered mean absolute error: median %.2f, worst %.2f, %zu pictures\n", median,
                sorted.back(), n);
    return 0;
}
