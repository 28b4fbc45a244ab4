#pragma once
// How long a file's decode will take, roughly, from its first bytes: what a
// batch weighs its pictures by when it decides which go first and which may
// decode on several threads. File lengths alone mislead: a progressive JPEG
// costs about twice a sequential one of the same size, and a photograph of
// few bytes may hold many megapixels.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace picarta {

// Reads the next bytes of the file into `buffer`; returns how many (0 at
// the end of the file or on a failure).
using ReadNext = std::function<size_t(std::span<uint8_t> buffer)>;

// The estimated decoding time of a file of `length` bytes whose bytes
// `read` gives from the start, in nanoseconds of one core (only the ratios
// between files matter). A JPEG's frame header gives its samples; anything
// else, or a JPEG whose frame is not found in its first 256 KiB, is weighed
// by its length. Reads no further than the frame header.
uintmax_t estimatedDecodeWork(const ReadNext& read, uintmax_t length);

}  // namespace picarta
