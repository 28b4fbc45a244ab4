/* Huffman decoding of the entropy-coded data: the bit reader and the block
   decoders for sequential and progressive scans. ARM code in IWRAM: this is
   where most of a picture's decoding time goes. */
#include "jpeg_internal.h"

/* The decoders below copy this state into a local BitReader and store it back at their exits, so
   one block starts at the exact bit where the last one stopped. */
BitReader jpegBits;

/* Turns a place k in the coded order into row * 8 + column: k = 2 gives 8, the first column of the
   second row. It has 64 entries, so the decoders check k before they look here. */
IWRAM_DATA const uint8_t jpegZigzag[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

/* Keeps at least 25 valid bits in the buffer. */
static inline void fill(BitReader* br) {
    /* Valid bits sit at the top of the word, with zeros below them. At a count of 24 or less
       another whole byte fits: with 17 valid bits it is shifted left by 7 and lands right behind
       them. */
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
            /* Once stalled, the reader feeds zero bytes without moving ptr, so decoding can go on
               past the end of the data; zeroBytes counts these made-up bytes. */
            br->stalled = 1;
            br->zeroBytes++;
        }
        br->bits |= byte << (24 - br->count);
        br->count += 8;
    }
}

/* Here n must be 1 to 25: 0 would shift a 32-bit word by 32, which C leaves undefined, and fill
   promises no more than 25 bits. Hence the tests for a zero size or run before the calls. */
static inline uint32_t getBits(BitReader* br, int n) {
    fill(br);
    uint32_t value = br->bits >> (32 - n);
    br->bits <<= n;
    br->count -= n;
    return value;
}

static inline uint32_t getBit(BitReader* br) {
    return getBits(br, 1);
}

/* The n-bit value as the signed number it codes (n >= 1). */
static inline int32_t extend(uint32_t value, int n) {
    /* Values with a clear top bit stand for negatives: for n = 3, 4 to 7 stay as they are and 0 to
       3 become -7 to -4. */
    return value < (1u << (n - 1)) ? (int32_t)value - (int32_t)(1u << n) + 1 : (int32_t)value;
}

/* The next Huffman symbol, or -1 for a bit pattern that is no code. */
static inline int decodeSymbol(BitReader* br, const HuffTable* table) {
    fill(br);
    /* An entry holds the code's length above bit 8 and its symbol in the low byte; zero sends the
       search on to the longer codes. */
    uint32_t entry = table->fast[br->bits >> (32 - HUFF_FAST_BITS)];
    if (entry) {
        uint32_t length = entry >> 8;
        br->bits <<= length;
        br->count -= length;
        return (int)(entry & 0xFF);
    }
    /* The next 16 bits are compared left-aligned, so the first length whose limit lies above them
       is the code's. Its leading bits plus delta then give the symbol's index. If no length fits,
       no bits are consumed. */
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

static inline int16_t clampCoef(int32_t value) {
    if (value > 32767) return 32767;
    if (value < -32768) return -32768;
    return (int16_t)value;
}

/* Returns one more than the last coded zig-zag position (1 for a block with DC alone), or -1 for
   damaged data. Only coded coefficients are written, so the block must be all zero on entry. */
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
            /* Run 15 with size 0 stands for 16 zeros. This may carry k past 63, which just ends
               the loop. */
            k += 16;
            continue;
        }
        k += run;
        /* A damaged run can overshoot, as k = 60 with a run of 5 does, and must not reach the
           zig-zag table. */
        if (k > 63) goto done;
        coef[jpegZigzag[k]] = (int16_t)extend(getBits(&br, size), size);
        last = k++;
    }
    extent = last + 1;
done:
    jpegBits = br;
    return extent;
}

/* Like jpegDecodeBlock, but coefficients are dequantised as they are stored: the quantiser is
   indexed by zig-zag position, the output by natural position. The masks gather the places written
   and are stored only on success. */
IWRAM_CODE int jpegDecodeBlockScaled(int32_t* coef, const uint32_t* quantZigzag,
                                     const HuffTable* dc, const HuffTable* ac, int32_t* pred,
                                     uint32_t* masks) {
    BitReader br = jpegBits;
    int extent = -1;
    int s = decodeSymbol(&br, dc);
    if (s < 0 || s > 11) goto done;
    int32_t dcValue = *pred;
    if (s) dcValue += extend(getBits(&br, s), s);
    if (dcValue > 32767 || dcValue < -32768) goto done;
    *pred = dcValue;
    /* The unsigned product wraps around where a signed one could overflow on damaged data. */
    coef[0] = (int32_t)((uint32_t)dcValue * quantZigzag[0]);
    uint32_t parts = 0x10001u;
    int k = 1, last = 0;
    while (k < 64) {
        fill(&br);
        /* The entry packs the value from bit 8 up, the zero run in bits 4 to 7 and the bits used
           in the low four. With 0x325 at k = 1, five bits are consumed, two zeros skipped and 3
           stored at k = 3. Zero means the general path below. */
        int32_t fast = ac->acFast[br.bits >> 24];
        if (fast) {
            /* code and value bits in one look-up */
            int used = fast & 15;
            br.bits <<= used;
            br.count -= used;
            k += (fast >> 4) & 15;
            if (k > 63) goto done;
            uint32_t natural = jpegZigzag[k];
            coef[natural] = (int32_t)((uint32_t)(fast >> 8) * quantZigzag[k]);
            parts |= JPEG_MASK_BITS(natural);
            last = k++;
            continue;
        }
        int rs = decodeSymbol(&br, ac);
        if (rs < 0) goto done;
        int run = rs >> 4, size = rs & 15;
        if (size == 0) {
            if (run != 15) break;
            k += 16;
            continue;
        }
        k += run;
        if (k > 63) goto done;
        uint32_t natural = jpegZigzag[k];
        coef[natural] = (int32_t)((uint32_t)extend(getBits(&br, size), size) * quantZigzag[k]);
        parts |= JPEG_MASK_BITS(natural);
        last = k++;
    }
    *masks = parts;
    extent = last + 1;
done:
    jpegBits = br;
    return extent;
}

/* The prediction stays unshifted, as the next difference adds to it; only the stored coefficient
   is scaled by 2^al. With al = 1, a DC of 5 is stored as 10. */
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
    /* A plain bit, with no Huffman code. OR also suits negative values in two's complement: with
       al = 1, -4 becomes -2. */
    if (getBit(&br)) coef[0] = (int16_t)(coef[0] | (1 << al));
    jpegBits = br;
    return JPEG_OK;
}

IWRAM_CODE int jpegDecodeAcFirst(int16_t* coef, const HuffTable* ac, int ss, int se, int al,
                                 uint32_t* eobrun) {
    /* A block inside an end-of-band run has no bits of its own, so the reader is left alone. */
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
                /* With run = 3 and extra bits 5 the count is 8 + 5 = 13, which leaves 12 for the
                   blocks that follow. */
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

/* Adds the next refinement bit to a coefficient that is already non-zero. */
static inline void refine(BitReader* br, int16_t* value, int bit) {
    /* The bit is read first, whatever the coefficient holds, to keep the reader in step. The
       correction moves away from zero: with bit = 2, 4 becomes 6 and -4 becomes -6. */
    if (getBit(br) && (*value & bit) == 0)
        *value = (int16_t)(*value >= 0 ? *value + bit : *value - bit);
}

/* Needs the coefficients of the earlier scans in coef, since which ones are non-zero decides how
   many bits are read. */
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
                /* The sign comes before the correction bits of the coefficients passed over, so it
                   must be read now and kept until the place is found. */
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
                    /* Stops with k on the zero that takes the new value. For run 15 with size 0,
                       fifteen zeros are passed and this stops on the sixteenth, which the outer
                       loop then steps over. */
                    if (run == 0) break;
                    --run;
                }
            }
            if (newValue) {
                /* The band ended before a free zero turned up, so the data is damaged. */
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
        /* The count still included this block, unlike in jpegDecodeAcFirst, because its non-zero
           coefficients had to be refined first. */
        --*eobrun;
    }
    result = JPEG_OK;
done:
    jpegBits = br;
    return result;
}
