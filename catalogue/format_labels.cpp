#include "format_labels.h"

#include "format_codes.h"

namespace picarta {

const char* formatLabelForCode(int formatCode) {
    switch (formatCode) {
        case FORMAT_BMP: return "bmp";
        case FORMAT_GIF: return "gif";
        case FORMAT_JPEG: return "jpg";
        case FORMAT_PNG: return "png";
        case FORMAT_TIFF: return "tif";
        case FORMAT_TGA: return "tga";
        case FORMAT_PCX: return "pcx";
        case FORMAT_WMF: return "wmf";
        default: return "unknown";  // ICO and WBMP have no label of their own
    }
}

}  // namespace picarta
