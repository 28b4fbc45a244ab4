/* The host's twin of jpeg_block.iwram.s: the sequential block decoder
   and the loop over an MCU's blocks in C, the same steps and the same
   results, on which the unit tests run and against which the emulator
   tests hold the assembly (tests/gba/viewer_damage_test.cpp). */
#include "jpeg_bits.h"

/* The coefficient a jpegQuantMasks mask entry names: its place in the block
   times 4 is the entry's top byte. */
#define COEF_AT(entry) (*(int32_t*)((char*)coef + ((entry) >> 24)))

/* The Huffman symbol at the top of bits and its code length, or -1 for a
   bit pattern that is no code. */
static inline __attribute__((always_inline)) int peekSymbol(uint32_t bits, const HuffTable* table,
                                                            int* length) {
    uint32_t entry = (uint32_t)table->lookup[bits >> (32 - HUFF_FAST_BITS)];
    if (entry) {
        *length = (int)HUFF_LENGTH(entry);
        return (int)HUFF_SYMBOL(entry);
    }
    uint32_t code = bits >> 16;
    for (int l = HUFF_FAST_BITS + 1; l <= 16; ++l) {
        if (code < table->limit[l]) {
            *length = l;
            return table->symbols[((int32_t)(code >> (16 - l)) + table->delta[l]) & 0xFF];
        }
    }
    return -1;
}

/* The bit reader lives in registers here: ordinary bytes are read inline,
   two at a time, anything else goes through jpegRefillSlowly. Each step below
   takes at most 16 bits after a REFILL, so 17 valid bits are enough; the
   buffer is topped up by two bytes once 16 or fewer are left, which halves
   the refills of the byte-at-a-time loop. */
#define SAVE_BITS() (jpegBits.ptr = ptr, jpegBits.bits = bits, jpegBits.count = count)
#define REFILL()                                                                  \
    while (__builtin_expect(count <= 16, 0)) {                                    \
        uint32_t b0, b1;                                                          \
        if (end - ptr >= 2 && (b0 = ptr[0]) != 0xFF && (b1 = ptr[1]) != 0xFF) {   \
            bits |= ((b0 << 8) | b1) << (16 - count);                             \
            ptr += 2;                                                             \
            count += 16;                                                          \
        } else {                                                                  \
            SAVE_BITS();                                                          \
            jpegRefillSlowly();                                                   \
            ptr = jpegBits.ptr;                                                   \
            bits = jpegBits.bits;                                                 \
            count = jpegBits.count;                                               \
            break;                                                                \
        }                                                                         \
    }
#define SKIP(n) (bits <<= (n), count -= (n))

int jpegDecodeBlockScaled(int32_t* coef, const uint32_t (*quantMasks)[2],
                                     const HuffTable* dc, const HuffTable* ac, int32_t* pred,
                                     uint32_t* masks) {
    jpegMakeQuantMasks();
    const uint8_t* ptr = jpegBits.ptr;
    const uint8_t* const end = jpegBits.end;
    uint32_t bits = jpegBits.bits;
    int32_t count = jpegBits.count;
    int length;
    REFILL();
    int s = peekSymbol(bits, dc, &length);
    if (s < 0 || s > 11) goto damaged;
    SKIP(length);
    int32_t dcValue = *pred;
    if (s) {
        REFILL();
        dcValue += extend(bits >> (32 - s), s);
        SKIP(s);
    }
    /* A real DC value stays within 11 bits; damaged data must not overflow. */
    if (dcValue > 32767 || dcValue < -32768) goto damaged;
    *pred = dcValue;
    coef[0] = (int32_t)((uint32_t)dcValue * quantMasks[0][0] + IDCT_OUT_BIAS);
    uint32_t parts = 0x10001u;
    int k = 1;
    while (k < 64) {
        REFILL();
        int32_t fast = ac->lookup[bits >> 24];
        if (HUFF_VALUE(fast)) {
            /* code and value bits in one look-up */
            SKIP(HUFF_BITS(fast));
            k += HUFF_STEP(fast); /* past this coefficient */
            if (k > 64) goto damaged;
            uint32_t entry = quantMasks[k - 1][1];
            COEF_AT(entry) = (int32_t)((uint32_t)HUFF_VALUE(fast) * quantMasks[k - 1][0]);
            parts |= entry;
            continue;
        }
        if (fast && HUFF_SYMBOL(fast) == 0) {
            SKIP(HUFF_BITS(fast)); /* the end of block */
            break;
        }
        int rs = peekSymbol(bits, ac, &length);
        if (rs < 0) goto damaged;
        SKIP(length);
        int run = rs >> 4, size = rs & 15;
        if (size == 0) {
            if (run != 15) break; /* end of block */
            k += 16;
            continue;
        }
        k += run;
        if (k > 63) goto damaged;
        REFILL();
        int32_t value = extend(bits >> (32 - size), size);
        SKIP(size);
        uint32_t entry = quantMasks[k][1];
        COEF_AT(entry) = (int32_t)((uint32_t)value * quantMasks[k++][0]);
        parts |= entry;
    }
    *masks = parts & 0xFFFFFFu;
    SAVE_BITS();
    return k < 64 ? k : 64;
damaged:
    SAVE_BITS();
    return -1;
}

int jpegDecodeMcuBlocks(const BlockJob* jobs, const BlockJob* end, int visible) {
    for (const BlockJob* b = jobs; b != end; ++b) {
        uint32_t masks;
        if (jpegDecodeBlockScaled(jpegBlockCoefs, b->quantMasks, b->dc, b->ac, b->pred, &masks) < 0)
            return -1;
        if (visible) jpegIdct(jpegBlockCoefs, b->out, b->stride, masks);
        jpegClearRows(jpegBlockCoefs, masks);
    }
    return 0;
}

int jpegDecodeMcuRun(const BlockJob* jobs, const BlockJob* end, int count, uint16_t* destination) {
    for (int done = 0; done < count; ++done, destination += 16) {
        if (done > 0 && jpegStopRequested) return done;
        if (jpegDecodeMcuBlocks(jobs, end, 1) < 0) return -1;
        jpegColor420Mcu(jpegMcuPlanes[0], jpegMcuPlanes[1], destination, jpegChromaTables);
    }
    return count;
}
