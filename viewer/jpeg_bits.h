#ifndef PICARTA_VIEWER_JPEG_BITS_H
#define PICARTA_VIEWER_JPEG_BITS_H
/* The bit reader's inline steps, shared by the ARM block decoder for
   progressive AC refinement (jpeg_huffman.iwram.c) and the Thumb decoders
   for progressive and non-interleaved scans
   (jpeg_progressive.thumb.iwram.c). */
#include "jpeg_internal.h"

/* Inlined into the ARM loops; the Thumb decoders make them small functions
   in IWRAM instead, for size. */
#ifndef BITS_STEP
#define BITS_STEP static inline __attribute__((always_inline))
#endif
#ifndef BITS_FILL
#define BITS_FILL static inline __attribute__((always_inline))
#endif

/* Keeps at least 25 valid bits in the buffer. */
BITS_FILL void fill(BitReader* br) {
    while (br->count <= 24) {
        uint32_t byte = 0;
        if (!br->stalled && br->ptr < br->end) {
            byte = *br->ptr;
            if (byte != 0xFF) {
                br->ptr++;
            } else if (br->ptr + 1 < br->end && br->ptr[1] == 0x00) {
                br->ptr += 2; /* stuffed zero byte */
            } else {
                /* A marker (or a lone 0xFF at the end): the scan's data ends
                   here, and the marker stays for the parser. */
                br->stalled = 1;
                byte = 0;
                br->zeroBytes++;
            }
        } else {
            br->stalled = 1;
            br->zeroBytes++;
        }
        br->bits |= byte << (24 - br->count);
        br->count += 8;
    }
}

BITS_STEP uint32_t getBits(BitReader* br, int n) {
    fill(br);
    uint32_t value = br->bits >> (32 - n);
    br->bits <<= n;
    br->count -= n;
    return value;
}

BITS_STEP uint32_t getBit(BitReader* br) {
    return getBits(br, 1);
}

/* The n-bit value as the signed number it codes (n >= 1). */
BITS_STEP int32_t extend(uint32_t value, int n) {
    return value < (1u << (n - 1)) ? (int32_t)value - (int32_t)(1u << n) + 1 : (int32_t)value;
}

/* The next Huffman symbol, or -1 for a bit pattern that is no code. */
BITS_STEP int decodeSymbol(BitReader* br, const HuffTable* table) {
    fill(br);
    uint32_t entry = (uint32_t)table->lookup[br->bits >> (32 - HUFF_FAST_BITS)];
    if (entry) {
        uint32_t length = HUFF_LENGTH(entry);
        br->bits <<= length;
        br->count -= length;
        return (int)HUFF_SYMBOL(entry);
    }
    uint32_t code = br->bits >> 16;
    for (int length = HUFF_FAST_BITS + 1; length <= 16; ++length) {
        if (code < table->limit[length]) {
            int32_t index = (int32_t)(code >> (16 - length)) + table->delta[length];
            br->bits <<= length;
            br->count -= length;
            return table->symbols[index & 0xFF];
        }
    }
    return -1;
}

#endif
