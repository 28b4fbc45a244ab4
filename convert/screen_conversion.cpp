#include "screen_conversion.h"

#include "streamed_shrink.h"

namespace picarta {

namespace {

long roundUpTo16(long side) { return side % 16 == 0 ? side : side + 16 - side % 16; }

// The resize step for a w x h picture: whether Resample is called and with
// which size, and for fill and crop the size the crops are computed from.
struct ScreenResize {
    bool resample = false;
    long width = 0, height = 0;
    bool fillCrop = false;
};

ScreenResize screenResizeFor(ResizeType type, long w, long h) {
    const bool wide = 2 * w > 3 * h;  // wider than 3:2
    switch (type) {
    case RESIZE_EXACT:
        return {true, SCREEN_WIDTH, SCREEN_HEIGHT, false};
    case RESIZE_FIT: {
        if (w == 0 || h == 0) return {};  // not valid: nothing to divide by
        long fitW = wide ? SCREEN_WIDTH : w * SCREEN_HEIGHT / h;
        long fitH = wide ? h * SCREEN_WIDTH / w : SCREEN_HEIGHT;
        return {true, roundUpTo16(fitW), roundUpTo16(fitH), false};
    }
    case RESIZE_FILL_CROP: {
        if (w == 0 || h == 0) return {};
        long fillW = wide ? w * SCREEN_HEIGHT / h : SCREEN_WIDTH;
        long fillH = wide ? SCREEN_HEIGHT : h * SCREEN_WIDTH / w;
        return {true, fillW, fillH, true};
    }
    default:
        return {};
    }
}

// The crops of fill and crop, from the computed size (whatever Resample did).
void cropToScreen(Picture& picture, const ScreenResize& resize) {
    // Odd surpluses leave the extra column at the right, the extra row at the bottom.
    if (resize.width > SCREEN_WIDTH) {
        long f = (resize.width - SCREEN_WIDTH) / 2;
        picture.Crop(f, 0, f + SCREEN_WIDTH, SCREEN_HEIGHT);
    }
    if (resize.height > SCREEN_HEIGHT) {
        long f = (resize.height - SCREEN_HEIGHT) / 2;
        picture.Crop(0, f, SCREEN_WIDTH, f + SCREEN_HEIGHT);
    }
}

void applyGamma(Picture& picture, const PictureSettings& settings) {
    if (settings.gammaStep != 0) picture.Gamma(gammaForStep(settings.gammaStep));
}

}  // namespace

float gammaForStep(uint32_t gammaStep) { return float(1.0 + 0.04 * double(gammaStep)); }

void convertToScreen(Picture& picture, const PictureSettings& settings) {
    picture.IncreaseBpp(24);
    if (settings.rotate != 0) picture.RotateRight();
    const ScreenResize resize =
        screenResizeFor(settings.resizeType, picture.GetWidth(), picture.GetHeight());
    if (resize.resample) picture.Resample(resize.width, resize.height, settings.resampleMethod);
    if (resize.fillCrop) cropToScreen(picture, resize);
    applyGamma(picture, settings);
}

bool convertStreamed(std::span<const uint8_t> data, const StreamedSettings& settingsFor,
                     Picture& picture, unsigned threads) {
    PictureSettings settings;
    ScreenResize resize;
    // Everything convertToScreen would do up to and including the resample,
    // decided from the decoded size alone: raised to 24 bits (every JPEG
    // and PNG is), the picture is area-averaged when it shrinks both ways by a
    // method other than point and B-spline.
    // A file opening with SOI can only be a JPEG, and one with the PNG
    // signature only a PNG (no decoder before them in detection order takes
    // either), so the format is known from the first bytes.
    const bool jpeg = data.size() >= 2 && data[0] == 0xFF && data[1] == 0xD8;
    const ShrinkPlanner plan = [&](uint32_t width, uint32_t height, ShrinkTarget& target) {
        const std::optional<PictureSettings> chosen =
            settingsFor(jpeg ? FORMAT_JPEG : FORMAT_PNG, width, height);
        if (!chosen) return false;
        settings = *chosen;
        target.turn = settings.rotate != 0;
        const long w = target.turn ? height : width, h = target.turn ? width : height;
        resize = screenResizeFor(settings.resizeType, w, h);
        if (!resize.resample || settings.resampleMethod == RESAMPLE_POINT ||
            settings.resampleMethod == RESAMPLE_BICUBIC || resize.width <= 0 ||
            resize.height <= 0 || resize.width >= w || resize.height >= h)
            return false;
        target.width = uint32_t(resize.width);
        target.height = uint32_t(resize.height);
        return true;
    };
    RasterImage shrunk;
    std::string error;
    if (!(jpeg ? shrinkJpegStreamed(data, plan, shrunk, error, threads)
               : shrinkPngStreamed(data, plan, shrunk, error)))
        return false;
    picture.assign(std::move(shrunk), jpeg ? FORMAT_JPEG : FORMAT_PNG);
    if (resize.fillCrop) cropToScreen(picture, resize);
    applyGamma(picture, settings);
    return true;
}

}  // namespace picarta
