#include "system_memory.h"

#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif
#ifdef __GLIBC__
#include <malloc.h>

#include <limits>
#endif

namespace picarta {

namespace {

#if defined(__linux__)
constexpr uintptr_t HUGE_PAGE = uintptr_t(2) << 20;
#endif

}  // namespace

void* allocateZeroed(size_t count, size_t size) {
    void* memory = std::calloc(count, size);
#if defined(__linux__)
    // Only the whole huge pages inside the array; calloc has checked that
    // count * size does not overflow.
    if (memory) {
        const uintptr_t begin = (uintptr_t(memory) + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
        const uintptr_t end = (uintptr_t(memory) + count * size) & ~(HUGE_PAGE - 1);
        // Advice only: where the kernel cannot follow it, 4 KiB pages serve.
        if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    }
#endif
    return memory;
}

void keepFreedMemory() {
#ifdef __GLIBC__
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
#endif
}

}  // namespace picarta
