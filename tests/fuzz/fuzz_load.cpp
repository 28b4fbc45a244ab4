// Format detection and every decoder on arbitrary bytes, then the operations
// a build runs on a loaded picture.
#include <cstddef>
#include <cstdint>
#include <span>

#include "picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    picarta::Picture picture;
    if (picture.LoadFromMemory(std::span<const uint8_t>(data, size), 0)) {
        picture.IncreaseBpp(24);
        picture.RotateRight();
        picture.Resample(31, 17, int(size % 3));
        picture.Crop(3, 2, 29, 15);
        picture.Gamma(1.4f);
    }
    return 0;
}
