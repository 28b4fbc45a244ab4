/* Huffman decoding into buffered coefficients: non-interleaved sequential
   scans and three of the four kinds of progressive scan (AC refinement, the
   busiest, is ARM code in jpeg_huffman.iwram.c). Thumb code, half the size of
   ARM code, but run from IWRAM like the ARM loops: from ROM it would take
   half as long again. */
#include "viewer_port.h"
#define BITS_STEP static IWRAM_HELPER
#include "jpeg_bits.h"

static inline int16_t clampCoef(int32_t value) {
    if (value > 32767) return 32767;
    if (value < -32768) return -32768;
    return (int16_t)value;
}

IWRAM_CODE int jpegDecodeBlock(int16_t* coef, const HuffTable* dc, const HuffTable* ac,
                               int32_t* pred) {
    BitReader br = jpegBits;
    int extent = -1;
    int s = decodeSymbol(&br, dc);
    if (s < 0 || s > 11) goto done;
    int32_t dcValue = *pred;
    if (s) dcValue += extend(getBits(&br, s), s);
    /* A real DC value stays within 11 bits; damaged data must not overflow. */
    if (dcValue > 32767 || dcValue < -32768) goto done;
    *pred = dcValue;
    coef[0] = (int16_t)dcValue;
    int k = 1, last = 0;
    while (k < 64) {
        int rs = decodeSymbol(&br, ac);
        if (rs < 0) goto done;
        int run = rs >> 4, size = rs & 15;
        if (size == 0) {
            if (run != 15) break; /* end of block */
            k += 16;
            continue;
        }
        k += run;
        if (k > 63) goto done;
        coef[jpegZigzag[k]] = (int16_t)extend(getBits(&br, size), size);
        last = k++;
    }
    extent = last + 1;
done:
    jpegBits = br;
    return extent;
}

IWRAM_CODE int jpegDecodeDcFirst(int16_t* coef, const HuffTable* dc, int32_t* pred, int al) {
    BitReader br = jpegBits;
    int result = JPEG_DAMAGED;
    int s = decodeSymbol(&br, dc);
    if (s >= 0 && s <= 11) {
        int32_t dcValue = *pred;
        if (s) dcValue += extend(getBits(&br, s), s);
        if (dcValue <= 32767 && dcValue >= -32768) {
            *pred = dcValue;
            coef[0] = clampCoef(dcValue * (1 << al));
            result = JPEG_OK;
        }
    }
    jpegBits = br;
    return result;
}

IWRAM_CODE int jpegDecodeDcRefine(int16_t* coef, int al) {
    BitReader br = jpegBits;
    if (getBit(&br)) coef[0] = (int16_t)(coef[0] | (1 << al));
    jpegBits = br;
    return JPEG_OK;
}

IWRAM_CODE int jpegDecodeAcFirst(int16_t* coef, const HuffTable* ac, int ss, int se, int al,
                                 uint32_t* eobrun) {
    if (*eobrun) {
        --*eobrun;
        return JPEG_OK;
    }
    BitReader br = jpegBits;
    int result = JPEG_DAMAGED;
    for (int k = ss; k <= se;) {
        int rs = decodeSymbol(&br, ac);
        if (rs < 0) goto done;
        int run = rs >> 4, size = rs & 15;
        if (size == 0) {
            if (run < 15) {
                /* A run of 2^run + extra bits blocks ends here, this one included. */
                uint32_t blocks = 1u << run;
                if (run) blocks += getBits(&br, run);
                *eobrun = blocks - 1;
                break;
            }
            k += 16;
            continue;
        }
        k += run;
        if (k > se) goto done;
        coef[jpegZigzag[k]] = clampCoef(extend(getBits(&br, size), size) * (1 << al));
        ++k;
    }
    result = JPEG_OK;
done:
    jpegBits = br;
    return result;
}

