/* What the IDCT needs besides the transform itself, ARM code in IWRAM:
   the quantisation tables scaled for it, the clamp table of its row pass,
   and the dequantisation of a buffered picture's blocks. The transform is
   jpeg_idct.iwram.s on the GBA and host/jpeg_idct.c on the host. */
#include "jpeg_internal.h"

/* s(u) * s(v) * 2^14 with s(0) = 1, s(k) = sqrt(2) cos(k pi / 16) */
static const uint16_t aanScale[64] = {
    16384, 22725, 21407, 19266, 16384, 12873, 8867,  4520,  22725, 31521, 29692, 26722, 22725,
    17855, 12299, 6270,  21407, 29692, 27969, 25172, 21407, 16819, 11585, 5906,  19266, 26722,
    25172, 22654, 19266, 15137, 10426, 5315,  16384, 22725, 21407, 19266, 16384, 12873, 8867,
    4520,  12873, 17855, 16819, 15137, 12873, 10114, 6967,  3552,  8867,  12299, 11585, 10426,
    8867,  6967,  4799,  2446,  4520,  6270,  5906,  5315,  4520,  3552,  2446,  1247,
};

IWRAM_CODE void jpegScaleQuant(const uint16_t* quant, uint32_t* scaled, uint32_t factor) {
    /* One rounding for both scales: the product needs 64 bits (UMULL). */
    const int shift = 14 - IDCT_FRACTION_BITS + 16;
    for (int i = 0; i < 64; ++i) {
        const uint64_t product = (uint64_t)((uint32_t)quant[i] * aanScale[i]) * factor;
        scaled[i] = (uint32_t)((product + (1u << (shift - 1))) >> shift);
    }
}

/* clamp(i, 0, 255) for i in [0, 640), and 0 for i in [640, 1024), which
   stands for -384 to -1: the index wraps, so any value stays in bounds.
   The row pass reads it for rows with an output out of range. */
uint8_t jpegSampleClamp[1024];
IWRAM_CODE uint32_t jpegDequantBlock(const int16_t* coef, const uint32_t* quant, int32_t* out) {
    uint32_t masks = JPEG_MASK_BITS(0); /* the DC term holds the bias */
    for (int i = 0; i < 64; ++i) {
        int32_t v = coef[i];
        out[JPEG_BLOCK_PLACE(i)] = (int32_t)((uint32_t)v * quant[i]);
        if (v) masks |= JPEG_MASK_BITS(i);
    }
    out[0] = (int32_t)((uint32_t)out[0] + IDCT_OUT_BIAS);
    return masks;
}

IWRAM_CODE void jpegClearBlock(int32_t* coef, int extent) {
    for (int k = 0; k < extent; ++k) coef[jpegZigzag[k]] = 0;
}
