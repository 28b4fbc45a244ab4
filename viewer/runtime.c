/* The compiler may call memset and memcpy for struct copies and clears even
   in a freestanding program; these are the only two it needs. */
#include <stddef.h>
#include <stdint.h>

void* memset(void* destination, int value, size_t count) {
    uint8_t* out = destination;
    while (count--) *out++ = (uint8_t)value;
    return destination;
}

void* memcpy(void* destination, const void* source, size_t count) {
    uint8_t* out = destination;
    const uint8_t* in = source;
    while (count--) *out++ = *in++;
    return destination;
}
