/*
 * Encodes a converted picture as JPEG in memory: the depth is settled first, then the quality is
 * set on the picture, which SaveToMemory encodes.
 */
#include "screen_jpeg.h"

#include "picture_settings.h"

namespace picarta {

bool saveScreenJpeg(Picture& picture, uint32_t quality, const std::string& name,
                    std::vector<uint8_t>& stream, std::string& error) {
    if (picture.GetBpp() != 24 && !picture.IncreaseBpp(24)) {
        error = name + ": could not be raised to 24 bits per pixel";
        return false;
    }
    // Clamped before narrowing: 300 cast straight to uint8_t would wrap to 44.
    picture.SetJpegQuality(uint8_t(clampJpegQuality(quality)));
    if (!picture.SaveToMemory(stream, FORMAT_JPEG, name)) {
        error = name + ": the JPEG could not be made (" + picture.lastError() + ")";
        return false;
    }
    return true;
}

}  // namespace picarta
