/*
 * Converts a decoded picture into a toolkit bitmap by filling a wxImage with RGB bytes.
 */
#include "display_image.h"

#include <cstring>

#include <wx/image.h>

namespace picarta::ui {

wxBitmap makeDisplayBitmap(const Picture& picture) {
    if (!picture.IsValid()) return wxNullBitmap;
    const RasterImage& raster = picture.raster();
    // The image is not cleared first, because both branches below write every byte.
    wxImage image(int(raster.width), int(raster.height), false);
    unsigned char* out = image.GetData();
    const size_t count = size_t(raster.width) * raster.height;
    if (raster.bpp == 24) {
        // 24-bit pixels are copied as they stand, three bytes each.
        std::memcpy(out, raster.pixels.data(), count * 3);
    } else {
        for (size_t i = 0; i < count; ++i) {
            const auto& colour = raster.palette[raster.pixels[i]];
            out[i * 3] = colour.r;
            out[i * 3 + 1] = colour.g;
            out[i * 3 + 2] = colour.b;
        }
    }
    return wxBitmap(image);
}

}  // namespace picarta::ui
