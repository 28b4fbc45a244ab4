#include "decoders.h"

namespace picarta {

// Placeholder until the JPEG decoder is written.
bool decodeJpeg(std::span<const uint8_t>, RasterImage&, std::string&) { return false; }

}  // namespace picarta
