/* Huffman decoding of interleaved sequential scans, the pictures our builder
   writes: ARM code in IWRAM, since this is where much of a picture's decoding
   time goes. Progressive and non-interleaved scans are in jpeg_progressive.c. */
#include "jpeg_bits.h"

BitReader jpegBits;
uint32_t jpegZigzagMasks[64];

/* Computed at first use: cheaper in main.bin than a table. */
static void makeMasks(void) {
    for (int k = 0; k < 64; ++k) jpegZigzagMasks[k] = JPEG_MASK_BITS(jpegZigzag[k]);
}

IWRAM_DATA const uint8_t jpegZigzag[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

IWRAM_CODE int jpegDecodeBlockScaled(int32_t* coef, const uint32_t* quantZigzag,
                                     const HuffTable* dc, const HuffTable* ac, int32_t* pred,
                                     uint32_t* masks) {
    if (!jpegZigzagMasks[63]) makeMasks();
    BitReader br = jpegBits;
    int extent = -1;
    int s = decodeSymbol(&br, dc);
    if (s < 0 || s > 11) goto done;
    int32_t dcValue = *pred;
    if (s) dcValue += extend(getBits(&br, s), s);
    if (dcValue > 32767 || dcValue < -32768) goto done;
    *pred = dcValue;
    coef[0] = (int32_t)((uint32_t)dcValue * quantZigzag[0]);
    uint32_t parts = 0x10001u;
    int k = 1, last = 0;
    while (k < 64) {
        fill(&br);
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
            parts |= jpegZigzagMasks[k];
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
        parts |= jpegZigzagMasks[k];
        last = k++;
    }
    *masks = parts;
    extent = last + 1;
done:
    jpegBits = br;
    return extent;
}
