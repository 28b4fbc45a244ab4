#pragma once
// What the window adds to a finished build: the handheld maps only the
// first 32 MiB of a cartridge, so pictures whose streams end past that
// cannot be shown.

#include <cstdint>
#include <string>

#include "picture_table.h"

namespace picarta::ui {

inline constexpr uint64_t CARTRIDGE_ADDRESS_BYTES = 32ull * 1024 * 1024;

// Index of the first picture whose stream does not end within the first
// 32 MiB of the image, or -1 when every picture fits.
int firstPictureBeyondCartridge(const PictureTable& table);

// The second message after a build, naming that picture (counted from 1).
std::string cartridgeTooLargeMessage(int firstPictureIndex);

}  // namespace picarta::ui
