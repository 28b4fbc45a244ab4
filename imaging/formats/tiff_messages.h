#pragma once
// What the TIFF decoder tells a user when libtiff gives up, in words that
// say what is wrong with the file rather than what libtiff was doing: a
// strip "is cut short", a layout "is not supported" with the layout named.

#include <cstdint>
#include <string>

namespace picarta {

// The reason a part of the image data (`part`: "strip 3", "tile 0", or
// empty when libtiff's message names none) could not be read, from
// libtiff's first error: "strip 3 is cut short" where the data ends early,
// else "strip 3 is damaged (libtiff's message)".
std::string tiffDataFailure(const std::string& libtiffError, const std::string& part);

// The layout libtiff cannot turn into colours, named in a user's words:
// "this combination of compression and colour (JPEG-compressed 16-bit CMYK)
// is not supported".
std::string tiffLayoutFailure(uint16_t compression, uint16_t photometric, uint16_t bits,
                              uint16_t samples, uint16_t sampleFormat);

}  // namespace picarta
