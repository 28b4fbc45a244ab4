#pragma once
// What the handheld shows, worked out on the desktop: the viewer's own
// decoder, built for the host, renders a cartridge image's pictures onto the
// 240 x 160 screen exactly as main.bin does on the handheld, with its
// dithering, its placement and its messages.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace picarta::handheld {

constexpr int SCREEN_WIDTH = 240;
constexpr int SCREEN_HEIGHT = 160;

// The number of pictures the viewer finds in a cartridge image (main.bin,
// the PictureTable 32 KiB in, the streams after it): 0 when the table is
// missing, empty or damaged.
uint32_t pictureCount(const uint8_t* image, size_t size);

// The screen the handheld shows for picture `index` (from 0) of a cartridge
// image: 240 x 160 pixels of 15-bit colour (0bbbbbgggggrrrrr, as the GBA's
// own), rows top first. A picture the viewer cannot show gives its message
// ("Picture 3: JPEG data cut short"), an image without pictures "No
// pictures"; an index past the last picture gives an empty vector. Calls
// from several threads take turns: the decoder's state is shared.
std::vector<uint16_t> screen(const uint8_t* image, size_t size, uint32_t index);

// The viewer's decoder keeps its state in globals, as on the handheld, so
// every use of it on the desktop takes turns: screen() takes this turn
// itself, and whoever calls the decoder directly (the status rule's check)
// holds it meanwhile.
[[nodiscard]] std::unique_lock<std::mutex> takeDecoderTurn();

}  // namespace picarta::handheld
