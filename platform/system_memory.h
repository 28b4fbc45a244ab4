#pragma once
// What the program asks of the system's memory beyond plain allocation,
// where the system lets it say.

#include <cstddef>

namespace picarta {

// Zeroed memory for large arrays that are filled in scattered order, such as
// a progressive JPEG's coefficients: fresh pages come zeroed without being
// written, and on Linux the kernel is asked to back the array with huge
// pages, so that the first touches fault once per 2 MiB rather than once
// per 4 KiB. (Measured on the build machine: first touches ran at 4.5 GB/s
// instead of 1.8 GB/s, and a batch of 16 progressive and sequential
// photographs built 8 % faster on one core.)
//
// `count` elements of `size` bytes, zeroed; nullptr when there is no memory.
// Free with std::free.
void* allocateZeroed(size_t count, size_t size);

// Every picture needs buffers of tens of megabytes. glibc would map each one
// afresh and unmap it when freed, so that every picture pays again for the
// kernel's faulting and clearing of its pages (about a tenth of a one-core
// build). Kept in the heap and not given back, the pages of one picture serve
// the next. Not with several workers: each keeps its own heap, and what they
// all keep (hundreds of megabytes) is given back only when the process ends,
// on one core, after the image is written. Does nothing outside glibc.
void keepFreedMemory();

}  // namespace picarta
