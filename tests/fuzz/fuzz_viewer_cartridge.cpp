// The viewer's reading of a cartridge image (viewer/picture_table.c, the
// last picture's end, viewer/handheld_screen.cpp), built for the host, on
// arbitrary bytes after main.bin's 32 KiB: it must end, stay inside the
// image, and give a whole screen for every picture it finds.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "handheld_screen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The table and the streams; exactly as long as that, so reading past
    // the image's end is caught.
    std::vector<uint8_t> image(0x8000 + size);
    for (size_t i = 0; i < size; ++i) image[0x8000 + i] = data[i];
    image.shrink_to_fit();
    namespace handheld = picarta::handheld;
    const uint32_t count = handheld::pictureCount(image.data(), image.size());
    // A few pictures from each end, the last one's end found by its search.
    for (uint32_t i = 0; i < count; i = i == 2 && count > 6 ? count - 3 : i + 1) {
        if (handheld::screen(image.data(), image.size(), i).size() !=
            size_t(handheld::SCREEN_WIDTH) * handheld::SCREEN_HEIGHT)
            __builtin_trap();
    }
    if (count == 0 && handheld::screen(image.data(), image.size(), 0).empty()) __builtin_trap();
    return 0;
}
