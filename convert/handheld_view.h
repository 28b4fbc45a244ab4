#pragma once
// What the handheld will show of one picture, worked out on the desktop: the
// viewer's own decoder, built for this machine, decodes the stream the
// cartridge carries onto the 240 x 160 screen with its dither, its placement
// and its messages, as main.bin does on the handheld.

#include <cstdint>
#include <span>
#include <vector>

#include "file_system.h"
#include "picture.h"
#include "picture_list.h"

namespace picarta {

// 240 x 160 pixels of 15-bit colour, 0bbbbbgggggrrrrr as the GBA's own, rows
// top first; empty when there is nothing to show.
using HandheldScreen = std::vector<uint16_t>;

// Every function here may be called from several threads: the viewer's
// decoder keeps its state in globals, so the decodes take turns, with the
// catalogue's status checks too.

// The number of pictures the viewer finds in a cartridge image (the viewer
// program, its PictureTable 32 KiB in, the streams): 0 when the table is
// missing, empty or damaged.
uint32_t handheldPictureCount(std::span<const uint8_t> image);

// The screen the viewer shows for picture `index` (from 0) of a cartridge
// image: the picture or its message, "No pictures" for an image without
// any; empty for an index past the last picture.
HandheldScreen handheldScreenOfImage(std::span<const uint8_t> image, uint32_t index);

// The screen the viewer shows for `stream` as picture `index` (from 0, at
// most MAX_PICTURES - 1) of a cartridge, with another picture after it: the
// picture, or its message ("Picture 3: JPEG data cut short"). Empty for an
// empty stream.
HandheldScreen handheldScreenOfStream(std::span<const uint8_t> stream, uint32_t index = 0);

// The screen of `converted` (a picture as convertToScreen leaves it) saved at
// `quality` as the build saves it (saveScreenJpeg); empty for a picture that
// is not valid or cannot be saved.
HandheldScreen handheldScreenOfConverted(Picture converted, uint32_t quality, uint32_t index = 0);

// The screen of `row` as the build puts it on the cartridge: the file of an
// "OK!" row as it is (read now through `fileSystem`), any other row's
// `converted` picture at the row's quality; empty when the file cannot be
// read or the picture is not valid.
HandheldScreen handheldScreenOfRow(const PictureEntry& row, const Picture& converted,
                                   uint32_t index, FileSystem& fileSystem = realFileSystem());

// A 240 x 160 picture of 24 bits per pixel showing `screen`, each 5-bit
// channel widened as (v << 3) | (v >> 2), as the emulator shows it; not valid
// for a screen that is not 240 x 160.
Picture pictureOfHandheldScreen(const HandheldScreen& screen);

}  // namespace picarta
