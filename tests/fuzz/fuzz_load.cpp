// Format detection and every decoder on arbitrary bytes, then the operations
// a build runs on a loaded picture; and the decoding time and memory a batch
// estimates from the same bytes, fed in pieces of every size.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "decode_estimate.h"
#include "picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t at = 0;
    const size_t piece = 1 + size % 7;
    picarta::estimatedDecode(
        [&](std::span<uint8_t> buffer) {
            const size_t n = std::min({buffer.size(), size - at, piece});
            if (n == 0) return n;
            std::memcpy(buffer.data(), data + at, n);
            at += n;
            return n;
        },
        size);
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
