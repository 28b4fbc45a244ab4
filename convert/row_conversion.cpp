#include "row_conversion.h"

#include <algorithm>
#include <optional>

#include "screen_conversion.h"
#include "screen_jpeg.h"

namespace picarta {

namespace {

// A streamed conversion holds a few rows of the picture (of coefficients
// too, for a progressive JPEG) per thread: well under this per column.
constexpr uintmax_t STREAMED_BYTES_PER_COLUMN = 2048;

}  // namespace

bool convertPictureToJpeg(Picture& picture, const PictureSettings& settings,
                          const std::string& name, std::vector<uint8_t>& stream,
                          std::string& error) {
    convertToScreen(picture, settings);
    return saveScreenJpeg(picture, settings.jpegQuality, name, stream, error);
}

bool convertRowToJpeg(std::vector<uint8_t>& bytes, const PictureSettings& settings,
                      const std::string& name, unsigned threads, std::vector<uint8_t>& stream,
                      std::string& error) {
    Picture picture;
    const StreamedSettings settingsFor = [&](int, uint32_t, uint32_t) {
        return std::optional<PictureSettings>(settings);
    };
    if (convertStreamed(bytes, settingsFor, picture, threads))
        return saveScreenJpeg(picture, settings.jpegQuality, name, stream, error);
    const bool loaded = picture.LoadFromMemory(bytes, FORMAT_NONE, name, threads);
    std::vector<uint8_t>().swap(bytes);
    if (!loaded) {
        error = picture.lastError().empty() ? name + ": can no longer be loaded" : picture.lastError();
        return false;
    }
    return convertPictureToJpeg(picture, settings, name, stream, error);
}

uintmax_t memoryInWork(const DecodeMemory& memory, const PictureSettings& settings, bool convert) {
    if (!convert || memory.width == 0) return memory.bytes;
    // A picture whose sides both pass the screen's longer one shrinks both
    // ways whatever its resize type, so a JPEG or PNG of that size is
    // area-averaged from its rows unless the method is point or B-spline.
    const auto screenSide = uint32_t(std::max(SCREEN_WIDTH, SCREEN_HEIGHT));
    const ResampleMethod method = settings.resampleMethod;
    if (memory.streamable && memory.width > screenSide && memory.height > screenSide &&
        method != RESAMPLE_POINT && method != RESAMPLE_BICUBIC)
        return memory.fileBytes + uintmax_t(memory.width) * STREAMED_BYTES_PER_COLUMN;
    // The copy: 24 bits and alpha a pixel.
    return memory.bytes + uintmax_t(memory.width) * memory.height * 4;
}

}  // namespace picarta
