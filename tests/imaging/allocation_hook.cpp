/*
 * Replaces the program-wide operator new and delete with malloc and free, keeping the largest
 * requested size while tracking is switched on.
 */
#include "allocation_hook.h"

#include <cstdlib>
#include <new>

namespace picarta::test {
std::atomic<bool> gTrackAllocations{false};
std::atomic<size_t> gLargestAllocation{0};
}  // namespace picarta::test

void* operator new(size_t size) {
    using namespace picarta::test;
    if (gTrackAllocations.load(std::memory_order_relaxed)) {
        size_t seen = gLargestAllocation.load();
        // A failed exchange reloads seen, so a larger value from another thread is kept.
        while (size > seen && !gLargestAllocation.compare_exchange_weak(seen, size)) {
        }
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
