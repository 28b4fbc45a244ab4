#pragma once
// Encoding a raster as a baseline JFIF stream through libjpeg.

#include <cstdint>
#include <string>
#include <vector>

#include "raster.h"

namespace picarta {

// `image` as baseline JFIF at `quality` (1 to 100) into `stream`
// (replaced): a 24-bit picture in colour, an indexed one in grey with its
// index as the grey level (the caller sees to it that its palette is grey).
// False with `message` ("JPEG encoding failed: ...") when libjpeg fails, or
// when there is no memory for the stream.
bool encodeJpegToMemory(const RasterImage& image, uint8_t quality, std::vector<uint8_t>& stream,
                        std::string& message);

}  // namespace picarta
