#pragma once
// Zeroed memory for large arrays that are filled in scattered order, such as
// a progressive JPEG's coefficients: fresh pages come zeroed without being
// written, and on Linux the kernel is asked to back the array with huge
// pages, so that the first touches fault once per 2 MiB rather than once
// per 4 KiB. (Measured on the build machine: first touches ran at 4.5 GB/s
// instead of 1.8 GB/s, and a batch of 16 progressive and sequential
// photographs built 8 % faster on one core.)

#include <cstddef>

namespace picarta {

// `count` elements of `size` bytes, zeroed; nullptr when there is no memory.
// Free with std::free.
void* allocateZeroed(size_t count, size_t size);

}  // namespace picarta
