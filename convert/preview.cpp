#include "preview.h"

#include <utility>

#include "screen_conversion.h"

namespace picarta {

PreviewPictures makePreview(const std::string& path, const PictureSettings& settings,
                            unsigned decodeThreads, FileSystem& fileSystem) {
    Picture decoded;
    decoded.Load(path, FORMAT_NONE, decodeThreads, fileSystem);
    return previewOfDecoded(std::move(decoded), settings);
}

PreviewPictures previewOfDecoded(Picture decoded, const PictureSettings& settings) {
    PreviewPictures preview;
    preview.summary.sourceWidth = decoded.GetWidth();
    preview.summary.sourceHeight = decoded.GetHeight();
    preview.summary.sourceBpp = decoded.GetBpp();
    // The corner is copied out on its own; the decoded picture itself is then
    // converted. Decoding is deterministic, so this is what a second load of
    // the file would give, without reading and decoding it again.
    decoded.Crop(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, preview.source);
    preview.destination = std::move(decoded);

    convertToScreen(preview.destination, settings);
    preview.summary.destWidth = preview.destination.GetWidth();
    preview.summary.destHeight = preview.destination.GetHeight();
    preview.summary.destBpp = preview.destination.GetBpp();
    return preview;
}

}  // namespace picarta
