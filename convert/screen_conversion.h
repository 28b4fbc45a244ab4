#pragma once
// Fitting one picture to the handheld's 240 x 160 screen.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "picture.h"
#include "picture_settings.h"

namespace picarta {

// Converts `picture` in place by `settings`: raise to 24 bits, the quarter
// turn when settings.rotate is set, the resize of settings.resizeType with
// settings.resampleMethod, then gamma for a non-zero settings.gammaStep.
// jpegQuality is not read. A step that refuses leaves the picture as the
// step before left it, and the remaining steps still run; a picture that is
// not valid passes unchanged.
void convertToScreen(Picture& picture, const PictureSettings& settings);

// The settings of a picture, decided once its format (FORMAT_JPEG or
// FORMAT_PNG) and decoded width and height are known; nullopt: do not
// convert it this way.
using StreamedSettings = std::function<std::optional<PictureSettings>(
    int formatCode, uint32_t width, uint32_t height)>;

// The same conversion for a JPEG or (not interlaced) PNG file held in
// `data`, made while it is decoded, from its rows as they come, without ever
// holding the whole picture: true, and `picture` holds exactly what Load
// (format detection) followed by convertToScreen would give, for a picture
// that convertToScreen shrinks by area averaging, less any alpha channel
// (no step lets it change a colour, and the JPEG save ignores it). False for
// any other picture, when `settingsFor` declines, or when the file cannot be
// decoded this way; `picture` is then untouched, and Load with
// convertToScreen gives the result (or the reason). The decode may use up to
// `threads` threads, the calling one included.
bool convertStreamed(std::span<const uint8_t> data, const StreamedSettings& settingsFor,
                     Picture& picture, unsigned threads = 1);

// The factor for a gamma step: 1 + 0.04 * step in double, rounded to float.
float gammaForStep(uint32_t gammaStep);

}  // namespace picarta
