#include "preview.h"

#include "screen_conversion.h"

namespace picarta {

PreviewPictures makePreview(const std::string& path, const PictureSettings& settings) {
    PreviewPictures preview;
    // Two separate loads: the source is shown unscaled, so it must not share
    // pixels with the picture the conversion changes.
    preview.source.Load(path, FORMAT_NONE);
    preview.summary.sourceWidth = preview.source.GetWidth();
    preview.summary.sourceHeight = preview.source.GetHeight();
    preview.summary.sourceBpp = preview.source.GetBpp();
    preview.source.Crop(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);

    preview.destination.Load(path, FORMAT_NONE);
    convertToScreen(preview.destination, settings);
    preview.summary.destWidth = preview.destination.GetWidth();
    preview.summary.destHeight = preview.destination.GetHeight();
    preview.summary.destBpp = preview.destination.GetBpp();
    return preview;
}

}  // namespace picarta
