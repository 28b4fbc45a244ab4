/*
 * Makes a picture, encodes it with libjpeg and decodes the JPEG again onto a fixed-size screen, so
 * that another decoder's screen can be measured against libjpeg's. Both libjpeg calls turn a fatal
 * error into an empty vector through setjmp and longjmp. The comparison averages both screens over
 * small windows and reduces them to a few differences, which a last function holds against fixed
 * limits. An empty reference counts as a very large difference, so a refused file cannot pass as a
 * match.
 */
#include "jpeg_reference.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>

#include <jpeglib.h>

namespace picarta::test {

// The seed drives both the grain and the phase of the red shading. The phase uses seed % 17, so
// seeds 3 and 20 give the same shading and differ only in grain.
std::vector<uint8_t> makeTestPicture(int width, int height, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> grain(-12, 12);
    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
    double phase = double(seed % 17);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            double fx = double(x) / width, fy = double(y) / height;
            double r = 128 + 100 * std::sin(6.0 * fx + phase) * std::cos(4.0 * fy);
            double g = 40 + 180 * fy;
            double b = 220 - 160 * fx * fy;
            // a disc and a bar with hard edges
            double dx = fx - 0.6, dy = fy - 0.45;
            // The distance is in fractions of each side, so the radius is 0.2 of the width and of
            // the height: an ellipse unless the picture is square.
            if (dx * dx + dy * dy < 0.04) { r = 240; g = 230; b = 40; }
            // Darkens columns 51 to 59 of every 60; a picture up to 51 pixels wide has no bar.
            if (x % 60 > 50) { r *= 0.3; g *= 0.3; b *= 0.3; }
            double values[3] = {r, g, b};
            for (int c = 0; c < 3; ++c) {
                // Clamping matters in the bars: red near 28 falls to about 8 there, and grain of
                // -12 would take it to -4, which would wrap to 252 as a byte.
                int v = int(std::lround(values[c])) + grain(random);
                rgb[(size_t(y) * width + x) * 3 + c] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
            }
        }
    }
    return rgb;
}

namespace {

// libjpeg knows only the manager. It must stay the first member, because onError casts its address
// back to the whole trap to reach the jump buffer.
struct ErrorTrap {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// libjpeg requires that error_exit does not return, and its default ends the process. The jump
// makes setjmp return 1 in the function that made the call.
void onError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorTrap*>(info->err)->jump, 1);
}

// Drops libjpeg's warnings and trace messages, so recoverable damage prints nothing and decoding
// goes on.
void quiet(j_common_ptr, int) {}

}  // namespace

std::vector<uint8_t> encodeJpeg(const std::vector<uint8_t>& rgb, int width, int height,
                                const JpegOptions& options) {
    jpeg_compress_struct info{};
    ErrorTrap trap{};
    info.err = jpeg_std_error(&trap.manager);
    trap.manager.error_exit = onError;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    std::vector<uint8_t> result;
    // Declared before setjmp, so that the jump back does not leave the scope of a vector.
    std::vector<uint8_t> row;
    if (setjmp(trap.jump)) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        return {};
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    if (options.grey) {
        info.input_components = 1;
        info.in_color_space = JCS_GRAYSCALE;
    } else if (options.cmyk) {
        info.input_components = 4;
        info.in_color_space = JCS_CMYK;
    } else {
        info.input_components = 3;
        info.in_color_space = JCS_RGB;
    }
    // Needs in_color_space, and overwrites the other parameters, so every option has to be applied
    // after it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, options.quality, TRUE);
    if (options.rgb) jpeg_set_colorspace(&info, JCS_RGB);
    // Only the YCbCr case takes the sampling options. Luma 2 x 2 against chroma 1 x 1 stores one
    // chroma sample for 2 x 2 pixels.
    if (!options.grey && !options.cmyk && !options.rgb) {
        info.comp_info[0].h_samp_factor = options.lumaH;
        info.comp_info[0].v_samp_factor = options.lumaV;
        for (int c = 1; c < 3; ++c) info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    }
    info.restart_interval = options.restartInterval;
    info.arith_code = options.arithmetic ? TRUE : FALSE;
    info.optimize_coding = options.optimize ? TRUE : FALSE;
    // The scan script depends on the components and colour space, so this follows
    // jpeg_set_colorspace.
    if (options.progressive) jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    row.resize(size_t(width) * size_t(info.input_components));
    while (info.next_scanline < info.image_height) {
        // The input has three bytes a pixel whatever the number of components written.
        const uint8_t* source = rgb.data() + size_t(info.next_scanline) * width * 3;
        for (int x = 0; x < width; ++x) {
            if (options.grey) {
                // Grey is the green channel alone, not a weighted luma.
                row[x] = source[3 * x + 1];
            } else if (options.cmyk) {
                // The RGB bytes go in unconverted as the first three inks, with the fourth at 0.
                for (int c = 0; c < 3; ++c) row[4 * x + c] = source[3 * x + c];
                row[4 * x + 3] = 0;
            } else {
                for (int c = 0; c < 3; ++c) row[3 * x + c] = source[3 * x + c];
            }
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    // The buffer and size are final only after jpeg_finish_compress.
    result.assign(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return result;
}

std::vector<uint8_t> referenceScreen(const std::vector<uint8_t>& jpeg, bool smoothChroma) {
    jpeg_decompress_struct info{};
    ErrorTrap trap{};
    info.err = jpeg_std_error(&trap.manager);
    trap.manager.error_exit = onError;
    trap.manager.emit_message = quiet;
    std::vector<uint8_t> row;
    if (setjmp(trap.jump)) {
        jpeg_destroy_decompress(&info);
        return {};
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&info, TRUE);
    // jpeg_read_header sets the decoding defaults, so these choices must come between it and
    // jpeg_start_decompress. libjpeg has no conversion from CMYK to RGB, so such a file takes the
    // error path.
    info.out_color_space = JCS_RGB;
    info.dct_method = JDCT_ISLOW;
    info.do_fancy_upsampling = smoothChroma ? TRUE : FALSE;
    info.do_block_smoothing = FALSE;
    jpeg_start_decompress(&info);
    int width = int(info.output_width), height = int(info.output_height);
    // At most one of srcX and dstX is nonzero: width 300 skips 30 columns, width 100 starts at
    // column 70.
    int srcX = width > SCREEN_W ? (width - SCREEN_W) / 2 : 0;
    int srcY = height > SCREEN_H ? (height - SCREEN_H) / 2 : 0;
    int dstX = width < SCREEN_W ? (SCREEN_W - width) / 2 : 0;
    int dstY = height < SCREEN_H ? (SCREEN_H - height) / 2 : 0;
    std::vector<uint8_t> screen(size_t(SCREEN_W) * SCREEN_H * 3, 0);
    row.resize(size_t(width) * 3);
    while (info.output_scanline < info.output_height) {
        int y = int(info.output_scanline);
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&info, rows, 1);
        int sy = y - srcY + dstY;
        // Rows outside the crop are still read, since libjpeg delivers them in order and
        // jpeg_finish_decompress fails if some are left.
        if (y < srcY || sy >= SCREEN_H) continue;
        for (int x = srcX; x < width && x - srcX + dstX < SCREEN_W; ++x)
            for (int c = 0; c < 3; ++c)
                screen[(size_t(sy) * SCREEN_W + size_t(x - srcX + dstX)) * 3 + size_t(c)] =
                    row[size_t(x) * 3 + size_t(c)];
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return screen;
}

std::string ScreenDifference::describe() const {
    std::ostringstream text;
    text << "box-filtered mean abs " << meanAbs << ", max " << maxAbs << " (8-bit levels)";
    return text.str();
}

ScreenDifference compareScreens(const std::vector<uint16_t>& screen,
                                const std::vector<uint8_t>& reference) {
    ScreenDifference d;
    const size_t pixels = size_t(SCREEN_W) * SCREEN_H;
    if (screen.size() != pixels || reference.size() != 3 * pixels) {
        d.meanAbs = d.meanOfChannels = d.maxAbs = 999;
        return d;
    }
    // Sums over each 4 x 4 window from summed-area tables of both.
    const size_t stride = SCREEN_W + 1;
    // Row 0 and column 0 stay zero, so sums at the edge need no special case. Each channel
    // overwrites the rest in ascending order, so the neighbours read are already its own.
    std::vector<double> shown(stride * (SCREEN_H + 1)), decoded(shown.size());
    double sums[3] = {0, 0, 0};
    long windows = 0;
    for (int c = 0; c < 3; ++c) {
        for (int y = 0; y < SCREEN_H; ++y)
            for (int x = 0; x < SCREEN_W; ++x) {
                const size_t at = size_t(y) * SCREEN_W + size_t(x);
                const size_t s = size_t(y + 1) * stride + size_t(x + 1);
                shown[s] = ((screen[at] >> (5 * c)) & 31) * 255.0 / 31.0 + shown[s - 1] +
                           shown[s - stride] - shown[s - stride - 1];
                decoded[s] = reference[at * 3 + size_t(c)] + decoded[s - 1] + decoded[s - stride] -
                             decoded[s - stride - 1];
            }
        // The sum of a window from four corners of the table, whose entry (x, y) holds everything
        // above and left of that pixel.
        auto box = [&](const std::vector<double>& t, int x, int y) {
            const size_t top = size_t(y) * stride, bottom = size_t(y + 4) * stride;
            return t[bottom + size_t(x + 4)] - t[top + size_t(x + 4)] - t[bottom + size_t(x)] +
                   t[top + size_t(x)];
        };
        // Restarted for each channel, so it ends as one channel's count: 237 x 157 = 37209.
        windows = 0;
        for (int y = 0; y + 4 <= SCREEN_H; ++y)
            for (int x = 0; x + 4 <= SCREEN_W; ++x, ++windows) {
                // Differences of opposite sign within a window cancel before fabs, which is what
                // lets dithering pass.
                const double diff = std::fabs(box(shown, x, y) - box(decoded, x, y)) / 16;
                sums[c] += diff;
                d.maxAbs = std::max(d.maxAbs, diff);
            }
    }
    // Channel means of 0.6, 0.9 and 0.3 give meanAbs 0.9 and meanOfChannels 0.6.
    for (double sum : sums) {
        d.meanAbs = std::max(d.meanAbs, sum / double(windows));
        d.meanOfChannels += sum / double(windows) / 3;
    }
    return d;
}

bool closeEnough(const ScreenDifference& d) {
    return d.meanAbs <= 1.0 && d.maxAbs <= 8;
}

}  // namespace picarta::test
