// One picture the way a build makes it: the first four bytes choose the
// row's settings, the rest is the picture file; it is loaded from memory,
// fitted to the screen, saved as JPEG to a temporary file and read back. A
// JPEG or PNG that the conversion area-averages is also converted from its rows as
// they are decoded, which must give the same picture.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "picture.h"
#include "picture_settings.h"
#include "screen_conversion.h"

namespace {

// Larger pictures are legal but only make the run slow; the decoders meet
// them in fuzz_load without the resampling.
constexpr uint64_t MAX_FUZZ_PIXELS = 2'000'000;

const std::string& savePath() {
    static const std::string path =
        (std::filesystem::temp_directory_path() /
         ("picarta-fuzz-convert-" + std::to_string(::getpid()) + ".jpg"))
            .string();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    picarta::PictureSettings settings;
    settings.resizeType = picarta::ResizeType(data[0] % 3);
    settings.resampleMethod = picarta::ResampleMethod(data[0] / 3 % 3);
    settings.rotate = data[0] >> 7;
    settings.jpegQuality = picarta::clampJpegQuality(data[1]);
    settings.gammaStep = picarta::clampGammaStep(data[2]);
    // data[3] is left for the settings a later version may add.

    picarta::Picture picture;
    if (!picture.LoadFromMemory(std::span<const uint8_t>(data + 4, size - 4), 0, "fuzz"))
        return 0;
    const double w = picture.GetWidth(), h = picture.GetHeight();
    if (w * h > MAX_FUZZ_PIXELS) return 0;
    // Fill and crop resamples the whole picture to cover the screen before
    // cropping: a 6 x 1540 strip becomes 240 x 61600 first, about a second
    // of work in a normal build and ten under the sanitizers. Such strips are
    // legal and bounded by the picture limit, but slow the fuzzer to a crawl.
    if (settings.resizeType == picarta::RESIZE_FILL_CROP) {
        const double upright = std::max(240.0 / w, 160.0 / h);
        const double turned = std::max(240.0 / h, 160.0 / w);
        const double scale = std::max(upright, turned);
        if (w * h * scale * scale > MAX_FUZZ_PIXELS) return 0;
    }
    picarta::convertToScreen(picture, settings);
    if (picture.GetBpp() != 24) __builtin_trap();
    picarta::Picture streamed;
    const auto settingsFor = [&](int formatCode, uint32_t width, uint32_t height) {
        if (formatCode != picture.GetType() || width != w || height != h) __builtin_trap();
        return std::optional<picarta::PictureSettings>(settings);
    };
    if (picarta::convertStreamed(std::span<const uint8_t>(data + 4, size - 4), settingsFor,
                                 streamed)) {
        const picarta::RasterImage& a = streamed.raster();
        const picarta::RasterImage& b = picture.raster();
        if (a.width != b.width || a.height != b.height || a.bpp != b.bpp || a.xDpi != b.xDpi ||
            a.yDpi != b.yDpi || a.pixels != b.pixels || streamed.GetType() != picture.GetType())
            __builtin_trap();
    }
    // Either the resize fitted the picture to the screen (exactly, or for
    // fit in blocks of 16 within it), or it was refused (a fitted side of 0)
    // and the picture kept the size the quarter turn gave it.
    const uint32_t cw = picture.GetWidth(), ch = picture.GetHeight();
    const bool turned = settings.rotate != 0;
    const bool kept = cw == uint32_t(turned ? h : w) && ch == uint32_t(turned ? w : h);
    if (settings.resizeType == picarta::RESIZE_FIT) {
        const bool fitted = cw > 0 && ch > 0 && cw <= 240 && ch <= 160 && cw % 16 == 0 &&
                            ch % 16 == 0;
        if (!fitted && !kept) __builtin_trap();
    } else if (cw != 240 || ch != 160) {
        __builtin_trap();
    }
    picture.SetJpegQuality(uint8_t(settings.jpegQuality));
    const std::string& path = savePath();
    if (!picture.Save(path, picarta::FORMAT_JPEG)) {
        // Only a side past what a JPEG can hold (65500) may fail to save,
        // and then with a reason for the build to show.
        if ((cw <= 65500 && ch <= 65500) || picture.lastError().empty()) __builtin_trap();
        return 0;
    }
    // What was saved is a JPEG of the converted picture's size.
    picarta::Picture saved;
    if (!saved.Load(path, picarta::FORMAT_JPEG)) __builtin_trap();
    if (saved.GetWidth() != cw || saved.GetHeight() != ch) __builtin_trap();
    std::filesystem::remove(path);
    return 0;
}
