// The handheld viewer's JPEG decoder (viewer/jpeg.c, built for the host) on
// arbitrary bytes: it must end, stay inside the data and the screen, and
// report a known result.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "jpeg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact copy, so reading one byte past the stream is caught.
    std::unique_ptr<uint8_t[]> stream(new uint8_t[size ? size : 1]);
    for (size_t i = 0; i < size; ++i) stream[i] = data[i];
    std::vector<uint16_t> screen(JPEG_SCREEN_WIDTH * JPEG_SCREEN_HEIGHT);
    JpegInfo info;
    JpegResult result = jpegDecode(stream.get(), uint32_t(size), screen.data(), &info);
    if (result < JPEG_OK || result >= JPEG_RESULT_COUNT) __builtin_trap();
    return 0;
}
