#include "decoders.h"

namespace picarta {

// Placeholder until the PNG decoder is written.
bool decodePng(std::span<const uint8_t>, RasterImage&, std::string&) { return false; }

}  // namespace picarta
