// One decoder on arbitrary bytes; PICARTA_FUZZ_DECODE names it.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "decoders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    picarta::RasterImage image;
    std::string error;
    if (picarta::PICARTA_FUZZ_DECODE(std::span<const uint8_t>(data, size), image, error)) {
        // A decoded picture must be consistent with its own description.
        size_t expected = size_t(image.width) * image.height * image.bytesPerPixel();
        if (image.pixels.size() != expected) __builtin_trap();
        if (image.isIndexed() && image.palette.size() != (size_t(1) << image.bpp)) __builtin_trap();
        if (!image.alpha.empty() && image.alpha.size() != size_t(image.width) * image.height)
            __builtin_trap();
    }
    return 0;
}
