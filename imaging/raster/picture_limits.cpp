/*
 * Refuses picture sizes by checked 64-bit products, pixels before bytes, so a wrapped product
 * cannot slip under a limit.
 */
#include "picture_limits.h"

namespace picarta {

bool checkedMultiply(uint64_t a, uint64_t b, uint64_t& product) {
    return !__builtin_mul_overflow(a, b, &product);
}

bool checkedImageBytes(uint64_t width, uint64_t height, uint64_t bytesPerPixel, size_t& bytes) {
    if (width == 0 || height == 0 || bytesPerPixel == 0) return false;
    uint64_t pixels = 0, total = 0;
    if (!checkedMultiply(width, height, pixels) || pixels > MAX_PICTURE_PIXELS) return false;
    if (!checkedMultiply(pixels, bytesPerPixel, total) || total > MAX_PICTURE_BYTES) return false;
    if (total > SIZE_MAX) return false;
    // Written on success only, so a refused size leaves the caller's value as it was.
    bytes = size_t(total);
    return true;
}

}  // namespace picarta
