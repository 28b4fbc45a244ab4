#pragma once
// The JPEG stream a cartridge carries for a converted picture.

#include <cstdint>
#include <string>
#include <vector>

#include "picture.h"

namespace picarta {

// Saves `picture`, as convertToScreen left it, the way the build does: raised
// to 24 bits if it is not, baseline JFIF at `quality` (clamped to 1-99),
// into `stream`. False with `error` naming `name` and what failed; the
// picture may have been raised to 24 bits either way.
bool saveScreenJpeg(Picture& picture, uint32_t quality, const std::string& name,
                    std::vector<uint8_t>& stream, std::string& error);

}  // namespace picarta
