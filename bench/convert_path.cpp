// Times the conversion path of one picture, stage by stage, on one core:
// decode, raise to 24 bits, quarter turn (portrait pictures), fill-crop to
// the screen with the bilinear method, save at quality 85. Each picture's
// bare libjpeg (or libpng) decode into a plain RGB buffer is timed in the same
// run, interleaved with ours, as the floor to compare against. Then the path
// the command line takes: a JPEG or PNG that is area-averaged is shrunk from its
// rows as they are decoded (convertStreamed), anything else goes the whole
// way above; timed from the file's bytes to the saved stream.
//
//   convert_path [--rounds N] FILE...
//
// Every round goes over all files; the figures are those of the fastest round.

#include <algorithm>
#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <unistd.h>

#include "picture.h"
#include "picture_settings.h"
#include "screen_conversion.h"

using namespace picarta;

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

bool readAll(const std::string& path, std::vector<uint8_t>& bytes) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    bytes.clear();
    uint8_t buffer[1 << 16];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(file);
    return true;
}

struct BareJpegError {
    jpeg_error_mgr manager;
    jmp_buf jump;
};

void bareJpegExit(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<BareJpegError*>(cinfo->err)->jump, 1);
}
void bareJpegSilence(j_common_ptr, int) {}

// The plainest libjpeg decode there is: default parameters, RGB out, into a
// fresh uninitialised buffer as a C program would malloc it, so the page faults
// of new memory are counted here as they are in ours.
using Pixels = std::unique_ptr<uint8_t[]>;

bool bareJpegDecode(const std::vector<uint8_t>& data, Pixels& pixels) {
    jpeg_decompress_struct cinfo{};
    BareJpegError error{};
    cinfo.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = bareJpegExit;
    error.manager.emit_message = bareJpegSilence;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&cinfo, TRUE);
    if (cinfo.jpeg_color_space != JCS_GRAYSCALE) cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    const size_t stride = size_t(cinfo.output_width) * cinfo.output_components;
    pixels.reset(new uint8_t[stride * cinfo.output_height]);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = pixels.get() + stride * cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_abort_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

bool barePngDecode(const std::vector<uint8_t>& data, Pixels& pixels) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) return false;
    image.format = PNG_FORMAT_RGB;
    pixels.reset(new uint8_t[PNG_IMAGE_SIZE(image)]);
    const bool ok = png_image_finish_read(&image, nullptr, pixels.get(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

enum Stage { READ, BARE, DECODE, RAISE, TURN, RESIZE, SAVE, STREAMED, STAGES };
const char* const STAGE_NAMES[STAGES] = {"read file", "bare decode", "decode",   "IncreaseBpp",
                                         "RotateRight", "resize+crop", "save q85", "streamed"};

}  // namespace

int main(int argc, char** argv) {
    int rounds = 3;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else {
            files.emplace_back(argv[i]);
        }
    }
    if (files.empty()) {
        std::fprintf(stderr, "usage: convert_path [--rounds N] FILE...\n");
        return 2;
    }
    const std::string output = "/tmp/convert_path_" + std::to_string(::getpid()) + ".jpg";

    std::vector<std::vector<uint8_t>> contents(files.size());
    double megapixels = 0;
    size_t used = 0;
    std::vector<bool> usable(files.size(), false);
    for (size_t i = 0; i < files.size(); ++i) {
        Picture probe;
        if (!readAll(files[i], contents[i]) || !probe.LoadFromMemory(contents[i], 0, files[i])) {
            std::fprintf(stderr, "skipped %s\n", files[i].c_str());
            continue;
        }
        if (probe.GetType() != FORMAT_JPEG && probe.GetType() != FORMAT_PNG) {
            std::fprintf(stderr, "skipped %s (neither JPEG nor PNG)\n", files[i].c_str());
            continue;
        }
        usable[i] = true;
        ++used;
        megapixels += double(probe.GetWidth()) * probe.GetHeight() / 1e6;
    }

    double best[STAGES];
    double bestTotal = 1e300;
    for (int round = 0; round < rounds; ++round) {
        double sums[STAGES] = {};
        for (size_t i = 0; i < files.size(); ++i) {
            if (!usable[i]) continue;
            // The bare decode first, then ours, picture by picture.
            auto start = Clock::now();
            const bool jpeg = contents[i].size() > 2 && contents[i][0] == 0xFF;
            {
                Pixels scratch;
                if (!(jpeg ? bareJpegDecode(contents[i], scratch)
                           : barePngDecode(contents[i], scratch)))
                    std::fprintf(stderr, "bare decode failed: %s\n", files[i].c_str());
            }
            sums[BARE] += secondsSince(start);

            start = Clock::now();
            std::vector<uint8_t> bytes;
            readAll(files[i], bytes);
            sums[READ] += secondsSince(start);

            Picture picture;
            start = Clock::now();
            picture.LoadFromMemory(bytes, 0, files[i]);
            sums[DECODE] += secondsSince(start);

            start = Clock::now();
            picture.IncreaseBpp(24);
            sums[RAISE] += secondsSince(start);

            PictureSettings settings =
                settingsForNewPicture(FACTORY_SETTINGS, picture.GetWidth(), picture.GetHeight());
            start = Clock::now();
            if (settings.rotate != 0) picture.RotateRight();
            sums[TURN] += secondsSince(start);

            // The rest of the conversion: the picture is 24-bit and turned.
            settings.rotate = 0;
            start = Clock::now();
            convertToScreen(picture, settings);
            sums[RESIZE] += secondsSince(start);

            start = Clock::now();
            picture.SetJpegQuality(uint8_t(settings.jpegQuality));
            if (!picture.Save(output, FORMAT_JPEG))
                std::fprintf(stderr, "%s\n", picture.lastError().c_str());
            sums[SAVE] += secondsSince(start);

            // The command line's path, read included.
            start = Clock::now();
            {
                std::vector<uint8_t> data;
                readAll(files[i], data);
                PictureSettings chosen;
                Picture converted;
                const bool streamed = convertStreamed(
                    data,
                    [&](int, uint32_t width, uint32_t height) -> std::optional<PictureSettings> {
                        chosen = settingsForNewPicture(FACTORY_SETTINGS, width, height);
                        return chosen;
                    },
                    converted);
                if (!streamed) {
                    converted.LoadFromMemory(data, 0, files[i]);
                    chosen = settingsForNewPicture(FACTORY_SETTINGS, converted.GetWidth(),
                                                   converted.GetHeight());
                    convertToScreen(converted, chosen);
                }
                converted.SetJpegQuality(uint8_t(chosen.jpegQuality));
                std::vector<uint8_t> stream;
                if (!converted.SaveToMemory(stream, FORMAT_JPEG, files[i]))
                    std::fprintf(stderr, "%s\n", converted.lastError().c_str());
            }
            sums[STREAMED] += secondsSince(start);
        }
        double total = 0;
        for (int s = READ; s < STREAMED; ++s)
            if (s != BARE) total += sums[s];
        if (total < bestTotal) {
            bestTotal = total;
            std::copy(sums, sums + STAGES, best);
        }
    }
    std::remove(output.c_str());

    std::printf("%zu pictures, %.1f megapixels, best of %d rounds, one core\n", used, megapixels,
                rounds);
    for (int s = 0; s < STREAMED; ++s)
        std::printf("  %-12s %8.3f s  %6.2f ms/MP  %5.3f x bare decode\n", STAGE_NAMES[s], best[s],
                    1000 * best[s] / megapixels, best[s] / best[BARE]);
    std::printf("  %-12s %8.3f s  %6.2f ms/MP  %5.3f x bare decode\n", "whole path", bestTotal,
                1000 * bestTotal / megapixels, bestTotal / best[BARE]);
    std::printf("  %-12s %8.3f s  %6.2f ms/MP  %5.3f x bare decode  (read, convertStreamed or the "
                "whole path, save)\n",
                "streamed", best[STREAMED], 1000 * best[STREAMED] / megapixels,
                best[STREAMED] / best[BARE]);
    return 0;
}
