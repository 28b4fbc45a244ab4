/* Huffman decoding where most of the time goes, as ARM code in IWRAM: the
   blocks of interleaved sequential scans (the pictures our builder writes;
   on the GBA that is jpeg_block_asm.s, and the C version here is the
   host's) and progressive AC refinement. The other block decoders are in
   jpeg_progressive.c. */
/* One refill in IWRAM for progressive AC refinement and the slow path of
   the sequential loop: inlined at each bit read it cost 600 bytes. */
#include "viewer_port.h"
#define BITS_FILL static IWRAM_HELPER __attribute__((noinline))
#include "jpeg_bits.h"

BitReader jpegBits;
uint32_t jpegQuantMasks[4][JPEG_QUANT_MASKS][2];

/* Computed at first use: cheaper in main.bin than a table. The place in
   the block times 4 sits in the top byte, so one load gives both the block's
   parts and where the coefficient goes. */
void jpegMakeQuantMasks(void) {
    static int made;
    if (made) return;
    for (int t = 0; t < 4; ++t) {
        for (int k = 0; k < 64; ++k)
            jpegQuantMasks[t][k][1] =
                JPEG_MASK_BITS(jpegZigzag[k]) | ((uint32_t)JPEG_BLOCK_PLACE(jpegZigzag[k]) << 26);
        /* Past the block: coefficient 63 and no parts, for damaged data. */
        for (int k = 64; k < JPEG_QUANT_MASKS; ++k) jpegQuantMasks[t][k][1] = 63u << 26;
    }
    made = 1;
}

#define COEF_AT(entry) (*(int32_t*)((char*)coef + ((entry) >> 24)))

IWRAM_DATA const uint8_t jpegZigzag[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

/* Adds the next refinement bit to a coefficient that is already non-zero. */
static inline void refine(BitReader* br, int16_t* value, int bit) {
    if (getBit(br) && (*value & bit) == 0)
        *value = (int16_t)(*value >= 0 ? *value + bit : *value - bit);
}

IWRAM_CODE int jpegDecodeAcRefine(int16_t* coef, const HuffTable* ac, int ss, int se, int al,
                                  uint32_t* eobrun) {
    BitReader br = jpegBits;
    int result = JPEG_DAMAGED;
    int bit = 1 << al;
    int k = ss;
    if (*eobrun == 0) {
        for (; k <= se; ++k) {
            int rs = decodeSymbol(&br, ac);
            if (rs < 0) goto done;
            int run = rs >> 4, size = rs & 15;
            int newValue = 0;
            if (size) {
                if (size != 1) goto done;
                newValue = getBit(&br) ? bit : -bit;
            } else if (run != 15) {
                uint32_t blocks = 1u << run;
                if (run) blocks += getBits(&br, run);
                *eobrun = blocks;
                break; /* the rest of this block is refined below */
            }
            /* Skip 'run' zero coefficients, refining the non-zero ones passed
               on the way; the new value goes into the next zero one. */
            for (; k <= se; ++k) {
                int16_t* value = &coef[jpegZigzag[k]];
                if (*value) {
                    refine(&br, value, bit);
                } else {
                    if (run == 0) break;
                    --run;
                }
            }
            if (newValue) {
                if (k > se) goto done;
                coef[jpegZigzag[k]] = (int16_t)newValue;
            }
        }
    }
    if (*eobrun) {
        for (; k <= se; ++k) {
            int16_t* value = &coef[jpegZigzag[k]];
            if (*value) refine(&br, value, bit);
        }
        --*eobrun;
    }
    result = JPEG_OK;
done:
    jpegBits = br;
    return result;
}

IWRAM_HELPER __attribute__((noinline)) void jpegRefillSlowly(void) {
    fill(&jpegBits);
}

#ifndef PICARTA_GBA
/* On the GBA the block decoder below is jpeg_block_asm.s. */

/* The Huffman symbol at the top of bits and its code length, or -1 for a
   bit pattern that is no code. */
static inline __attribute__((always_inline)) int peekSymbol(uint32_t bits, const HuffTable* table,
                                                            int* length) {
    uint32_t entry = table->fast[bits >> (32 - HUFF_FAST_BITS)];
    if (entry) {
        *length = (int)(entry >> 8);
        return (int)(entry & 0xFF);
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
            /* (gcc would read the pair as a halfword to byte-swap) */             \
            __asm__("" : "+r"(b1));                                               \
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

IWRAM_CODE int jpegDecodeBlockScaled(int32_t* coef, const uint32_t (*quantMasks)[2],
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
        int32_t fast = ac->acFast[bits >> 24];
        if (fast & 0xFF00) {
            /* code and value bits in one look-up */
            SKIP(fast & 15);
            k += (fast >> 4) & 15; /* past this coefficient */
            if (k > 64) goto damaged;
            uint32_t entry = quantMasks[k - 1][1];
            COEF_AT(entry) = (int32_t)((uint32_t)(fast >> 8) * quantMasks[k - 1][0]);
            parts |= entry;
            continue;
        }
        if (fast) {
            SKIP(fast); /* the end of block */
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
#endif
