#pragma once
// The contents of a preview: the source picture as the window shows it, the
// converted picture and the six numbers of the summary box.

#include <cstdint>
#include <string>

#include "picture.h"
#include "picture_settings.h"

namespace picarta {

// Width, height and bits per pixel of the source as loaded and of the
// converted picture; all 0 when the file could not be loaded.
struct PreviewSummary {
    uint32_t sourceWidth = 0;
    uint32_t sourceHeight = 0;
    uint32_t sourceBpp = 0;
    uint32_t destWidth = 0;
    uint32_t destHeight = 0;
    uint32_t destBpp = 0;
    bool operator==(const PreviewSummary&) const = default;
};

struct PreviewPictures {
    PreviewSummary summary;
    // The file's own pixels, cropped to its top-left SCREEN_WIDTH x
    // SCREEN_HEIGHT (a smaller side is kept whole); not valid when the load
    // found nothing.
    Picture source;
    // The picture after convertToScreen by the settings (JPEG quality plays
    // no part); not valid when the load found nothing.
    Picture destination;
};

// Reads and decodes the file at `path` once, with format detection; the
// destination is the decoded picture converted by `settings`, the same as a
// second load of the file would give. The decode may use up to
// `decodeThreads` threads (the calling one included); the pictures are the
// same for any number. The file is read through `fileSystem`.
PreviewPictures makePreview(const std::string& path, const PictureSettings& settings,
                            unsigned decodeThreads = 1,
                            FileSystem& fileSystem = realFileSystem());

// The same preview of a picture already loaded from its file (format
// detection), which becomes the destination.
PreviewPictures previewOfDecoded(Picture decoded, const PictureSettings& settings);

}  // namespace picarta
