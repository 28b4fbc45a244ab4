#include "screen_conversion.h"

namespace picarta {

namespace {

long roundUpTo16(long side) { return side % 16 == 0 ? side : side + 16 - side % 16; }

void resizeToScreen(Picture& picture, ResizeType type, int method) {
    const long w = picture.GetWidth(), h = picture.GetHeight();
    const bool wide = 2 * w > 3 * h;  // wider than 3:2
    switch (type) {
    case RESIZE_EXACT:
        picture.Resample(SCREEN_WIDTH, SCREEN_HEIGHT, method);
        break;
    case RESIZE_FIT: {
        if (w == 0 || h == 0) return;  // not valid: nothing to divide by
        long fitW = wide ? SCREEN_WIDTH : w * SCREEN_HEIGHT / h;
        long fitH = wide ? h * SCREEN_WIDTH / w : SCREEN_HEIGHT;
        picture.Resample(roundUpTo16(fitW), roundUpTo16(fitH), method);
        break;
    }
    case RESIZE_FILL_CROP: {
        if (w == 0 || h == 0) return;
        long fillW = wide ? w * SCREEN_HEIGHT / h : SCREEN_WIDTH;
        long fillH = wide ? SCREEN_HEIGHT : h * SCREEN_WIDTH / w;
        picture.Resample(fillW, fillH, method);
        // Odd surpluses leave the extra column at the right, the extra row at the bottom.
        if (fillW > SCREEN_WIDTH) {
            long f = (fillW - SCREEN_WIDTH) / 2;
            picture.Crop(f, 0, f + SCREEN_WIDTH, SCREEN_HEIGHT);
        }
        if (fillH > SCREEN_HEIGHT) {
            long f = (fillH - SCREEN_HEIGHT) / 2;
            picture.Crop(0, f, SCREEN_WIDTH, f + SCREEN_HEIGHT);
        }
        break;
    }
    default:
        break;
    }
}

}  // namespace

float gammaForStep(uint32_t gammaStep) { return float(1.0 + 0.04 * double(gammaStep)); }

void convertToScreen(Picture& picture, const PictureSettings& settings) {
    picture.IncreaseBpp(24);
    if (settings.rotate != 0) picture.RotateRight();
    resizeToScreen(picture, settings.resizeType, settings.resampleMethod);
    if (settings.gammaStep != 0) picture.Gamma(gammaForStep(settings.gammaStep));
}

}  // namespace picarta
