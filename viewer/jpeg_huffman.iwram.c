/* The bit reader's careful refill and the Huffman decoding of
   progressive AC refinement, the busiest of the progressive decoders, as
   ARM code in IWRAM, with the tables the block decoders share: the zig-zag
   order and jpegQuantMasks. The other progressive decoders are in
   jpeg_progressive.thumb.iwram.c; sequential blocks are decoded by
   jpeg_block.iwram.s (jpeg_internal.h says why there are three). */
/* One refill in IWRAM for progressive AC refinement and the slow path of
   the sequential loop: inlined at each bit read it cost 600 bytes. */
#include "viewer_port.h"
#define BITS_FILL static IWRAM_HELPER __attribute__((noinline))
#include "jpeg_bits.h"

BitReader jpegBits;
uint32_t jpegQuantMasks[4][JPEG_QUANT_MASKS][2];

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
