#pragma once
// The one limit every decoder and operation holds pictures to, checked with
// overflow-safe arithmetic before anything is allocated.

#include <cstddef>
#include <cstdint>

namespace picarta {

// At most 100 million pixels (a 12000 x 8000 photograph fits) ...
inline constexpr uint64_t MAX_PICTURE_PIXELS = 100'000'000;
// ... and at most 1 GiB for any one buffer a decoder or operation allocates.
inline constexpr uint64_t MAX_PICTURE_BYTES = uint64_t(1) << 30;
// Picture files larger than this are not read at all.
inline constexpr uint64_t MAX_PICTURE_FILE_BYTES = uint64_t(1) << 30;

// a * b, or false when the product overflows 64 bits.
bool checkedMultiply(uint64_t a, uint64_t b, uint64_t& product);

// The bytes of a width x height x bytesPerPixel buffer, or false when either
// side is 0, the pixel count passes MAX_PICTURE_PIXELS or the bytes pass
// MAX_PICTURE_BYTES.
bool checkedImageBytes(uint64_t width, uint64_t height, uint64_t bytesPerPixel, size_t& bytes);

}  // namespace picarta
