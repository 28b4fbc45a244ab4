#pragma once

namespace picarta {

// The format a picture was decoded from; also the argument of Load and Save.
// Code 0 passed to Load means: detect the format from the file's contents.
enum FormatCode : int {
    FORMAT_NONE = 0,
    FORMAT_BMP = 1,
    FORMAT_GIF = 2,
    FORMAT_JPEG = 3,
    FORMAT_PNG = 4,
    FORMAT_ICO = 5,
    FORMAT_TIFF = 6,
    FORMAT_TGA = 7,
    FORMAT_PCX = 8,
    FORMAT_WBMP = 9,
    FORMAT_WMF = 10,
};

// The order in which format detection (code 0) tries the decoders; the one
// place it is written.
inline constexpr FormatCode DETECTION_ORDER[] = {FORMAT_BMP, FORMAT_JPEG, FORMAT_ICO, FORMAT_GIF,
                                                 FORMAT_PNG, FORMAT_TIFF, FORMAT_TGA, FORMAT_PCX,
                                                 FORMAT_WBMP, FORMAT_WMF};

}  // namespace picarta
