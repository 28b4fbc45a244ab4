/*
 * Brings single settings into range and derives a new picture's settings from the defaults,
 * without keeping any state.
 */
#include "picture_settings.h"

namespace picarta {

uint32_t clampJpegQuality(uint32_t quality) {
    if (quality > 99) return 99;
    if (quality == 0) return 1;
    return quality;
}

uint32_t clampGammaStep(uint32_t step) { return step > 99 ? 99 : step; }

PictureSettings settingsForNewPicture(const PictureSettings& defaults, uint32_t width,
                                      uint32_t height) {
    PictureSettings settings = defaults;
    // A square picture is not portrait: 100 x 100 gets 0 even when the defaults say 1.
    settings.rotate = (width < height && defaults.rotate == 1) ? 1 : 0;
    return settings;
}

}  // namespace picarta
