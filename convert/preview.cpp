#include "preview.h"

#include "decode_threads.h"
#include "screen_conversion.h"

namespace picarta {

PreviewPictures makePreview(const std::string& path, const PictureSettings& settings,
                            unsigned decodeThreads) {
    PreviewPictures preview;
    {
        const DecodeThreadsScope decodeThreadsScope(decodeThreads);
        preview.source.Load(path, FORMAT_NONE);
    }
    preview.summary.sourceWidth = preview.source.GetWidth();
    preview.summary.sourceHeight = preview.source.GetHeight();
    preview.summary.sourceBpp = preview.source.GetBpp();
    // A copy of its own for the conversion, taken before the crop: decoding
    // is deterministic, so this is the picture a second load would give,
    // without reading and decoding the file again.
    preview.destination = preview.source;
    preview.source.Crop(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);

    convertToScreen(preview.destination, settings);
    preview.summary.destWidth = preview.destination.GetWidth();
    preview.summary.destHeight = preview.destination.GetHeight();
    preview.summary.destBpp = preview.destination.GetBpp();
    return preview;
}

}  // namespace picarta
