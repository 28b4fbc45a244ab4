/*
 * Stops glibc's malloc from using mmap for large blocks and from trimming its heap.
 */
#include "heap_policy.h"

#ifdef __GLIBC__
#include <malloc.h>

#include <limits>
#endif

namespace picarta {

void keepFreedMemory() {
#ifdef __GLIBC__
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
#endif
}

}  // namespace picarta
