#pragma once
// The test binary's operator new notes the largest single allocation made
// while gTrackAllocations is set, to show that a refused size is refused
// before its buffer is asked for.

#include <atomic>
#include <cstddef>

namespace picarta::test {
extern std::atomic<bool> gTrackAllocations;
extern std::atomic<size_t> gLargestAllocation;
}  // namespace picarta::test
