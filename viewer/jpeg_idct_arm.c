/* The 8 x 8 inverse DCT, ARM code in IWRAM. The fast factorisation of Arai,
   Agui and Nakajima: 5 multiplications per 8 points, with the remaining
   scale factors folded into the quantisation table (jpegScaleQuant), so
   dequantisation and scaling are one multiplication per coefficient.
   Separable: columns, then rows. Columns and rows whose AC coefficients are
   all zero, and blocks whose coefficients stay in the top-left 4 x 4 corner,
   take short cuts. The sums are unsigned so that damaged data wraps around
   instead of overflowing; real data stays far inside 32 bits. */
#include "jpeg_internal.h"

#define CONST_BITS 16
/* 1.414213562, 1.847759065, 1.082392200 and 2.613125930 */
#define K_1_414 92682
#define K_1_847 121095
#define K_1_082 70936
#define K_2_613 171254

/* s(u) * s(v) * 2^14 with s(0) = 1, s(k) = sqrt(2) cos(k pi / 16) */
static const uint16_t aanScale[64] = {
    16384, 22725, 21407, 19266, 16384, 12873, 8867,  4520,  22725, 31521, 29692, 26722, 22725,
    17855, 12299, 6270,  21407, 29692, 27969, 25172, 21407, 16819, 11585, 5906,  19266, 26722,
    25172, 22654, 19266, 15137, 10426, 5315,  16384, 22725, 21407, 19266, 16384, 12873, 8867,
    4520,  12873, 17855, 16819, 15137, 12873, 10114, 6967,  3552,  8867,  12299, 11585, 10426,
    8867,  6967,  4799,  2446,  4520,  6270,  5906,  5315,  4520,  3552,  2446,  1247,
};

void jpegScaleQuant(const uint16_t* quant, uint32_t* scaled) {
    const int shift = 14 - IDCT_FRACTION_BITS;
    for (int i = 0; i < 64; ++i)
        scaled[i] = ((uint32_t)quant[i] * aanScale[i] + (1u << (shift - 1))) >> shift;
}

/* A 64-bit product (one SMULL), so the constants keep 16 bits. */
static inline uint32_t mulConst(uint32_t v, int32_t k) {
    return (uint32_t)(int32_t)(((int64_t)(int32_t)v * k) >> CONST_BITS);
}

/* One 8-point transform of inputs scaled by s(k); the outputs are 2 sqrt 2
   times the true ones, which the final shift takes out for both passes. */
#define IDCT_1D(i0, i1, i2, i3, i4, i5, i6, i7, o0, o1, o2, o3, o4, o5, o6, o7) \
    do {                                                                       \
        uint32_t t10 = (i0) + (i4), t11 = (i0) - (i4);                         \
        uint32_t t13 = (i2) + (i6);                                            \
        uint32_t t12 = mulConst((i2) - (i6), K_1_414) - t13;                   \
        uint32_t e0 = t10 + t13, e3 = t10 - t13, e1 = t11 + t12, e2 = t11 - t12; \
        uint32_t z13 = (i5) + (i3), z10 = (i5) - (i3);                         \
        uint32_t z11 = (i1) + (i7), z12 = (i1) - (i7);                         \
        uint32_t p7 = z11 + z13;                                               \
        uint32_t p11 = mulConst(z11 - z13, K_1_414);                           \
        uint32_t z5 = mulConst(z10 + z12, K_1_847);                            \
        uint32_t p10 = mulConst(z12, K_1_082) - z5;                            \
        uint32_t p12 = z5 - mulConst(z10, K_2_613);                            \
        uint32_t p6 = p12 - p7, p5 = p11 - p6, p4 = p10 + p5;                  \
        o0 = e0 + p7;                                                          \
        o7 = e0 - p7;                                                          \
        o1 = e1 + p6;                                                          \
        o6 = e1 - p6;                                                          \
        o2 = e2 + p5;                                                          \
        o5 = e2 - p5;                                                          \
        o3 = e3 - p4;                                                          \
        o4 = e3 + p4;                                                          \
    } while (0)

/* The samples are the row outputs >> (IDCT_FRACTION_BITS + 3), plus 128. */
#define OUT_SHIFT (IDCT_FRACTION_BITS + 3)
#define OUT_BIAS ((128u << OUT_SHIFT) + (1u << (OUT_SHIFT - 1)))

static inline uint32_t toSample(uint32_t v) {
    int32_t s = (int32_t)(v + OUT_BIAS) >> OUT_SHIFT;
    if ((uint32_t)s > 255) s = s < 0 ? 0 : 255;
    return (uint32_t)s;
}

#define COLUMN_PASS(HALF)                                                                     \
    for (int col = 0; col < columns; ++col) {                                                \
        const int16_t* c = coef + col;                                                        \
        const uint32_t* q = quant + col;                                                      \
        uint32_t* w = work + col;                                                             \
        if ((c[8] | c[16] | c[24] | ((HALF) ? 0 : (c[32] | c[40] | c[48] | c[56]))) == 0) {  \
            uint32_t dc = (uint32_t)c[0] * q[0];                                              \
            w[0] = w[8] = w[16] = w[24] = w[32] = w[40] = w[48] = w[56] = dc;                 \
            continue;                                                                         \
        }                                                                                     \
        uint32_t x0 = (uint32_t)c[0] * q[0], x1 = (uint32_t)c[8] * q[8];                      \
        uint32_t x2 = (uint32_t)c[16] * q[16], x3 = (uint32_t)c[24] * q[24];                  \
        uint32_t x4 = (HALF) ? 0 : (uint32_t)c[32] * q[32];                                   \
        uint32_t x5 = (HALF) ? 0 : (uint32_t)c[40] * q[40];                                   \
        uint32_t x6 = (HALF) ? 0 : (uint32_t)c[48] * q[48];                                   \
        uint32_t x7 = (HALF) ? 0 : (uint32_t)c[56] * q[56];                                   \
        IDCT_1D(x0, x1, x2, x3, x4, x5, x6, x7, w[0], w[8], w[16], w[24], w[32], w[40], w[48], \
                w[56]);                                                                       \
    }

#define ROW_PASS(HALF)                                                                        \
    for (int row = 0; row < 8; ++row, out += stride) {                                       \
        const uint32_t* w = work + row * 8;                                                   \
        if ((w[1] | w[2] | w[3] | ((HALF) ? 0 : (w[4] | w[5] | w[6] | w[7]))) == 0) {        \
            uint32_t v = toSample(w[0]) * 0x01010101u;                                        \
            ((uint32_t*)out)[0] = v;                                                          \
            ((uint32_t*)out)[1] = v;                                                          \
            continue;                                                                         \
        }                                                                                     \
        uint32_t r0, r1, r2, r3, r4, r5, r6, r7;                                              \
        IDCT_1D(w[0], w[1], w[2], w[3], (HALF) ? 0 : w[4], (HALF) ? 0 : w[5],                 \
                (HALF) ? 0 : w[6], (HALF) ? 0 : w[7], r0, r1, r2, r3, r4, r5, r6, r7);        \
        ((uint32_t*)out)[0] =                                                                 \
            toSample(r0) | (toSample(r1) << 8) | (toSample(r2) << 16) | (toSample(r3) << 24); \
        ((uint32_t*)out)[1] =                                                                 \
            toSample(r4) | (toSample(r5) << 8) | (toSample(r6) << 16) | (toSample(r7) << 24); \
    }

/* Zig-zag positions 0 to 9 all lie in the top-left 4 x 4 corner. */
#define HALF_EXTENT 10

IWRAM_CODE void jpegIdct(const int16_t* coef, const uint32_t* quant, uint8_t* out, int stride,
                         int extent) {
    uint32_t work[64];
    /* Columns past the last one reached by the zig-zag order up to 'extent'
       are zero throughout. */
    static const uint8_t columnsUsed[65] = {
        1, 1, 2, 2, 2, 2, 3, 4, 4, 4, 4, 4, 4, 4, 4, 5, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 7, 8, 8, 8, 8,
        8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8};
    int columns = columnsUsed[extent];
    if (extent <= 1) {
        /* Only the DC coefficient: every output equals it. */
        uint32_t v = toSample((uint32_t)coef[0] * quant[0]) * 0x01010101u;
        for (int row = 0; row < 8; ++row, out += stride) {
            ((uint32_t*)out)[0] = v;
            ((uint32_t*)out)[1] = v;
        }
        return;
    }
    if (extent <= HALF_EXTENT) {
        COLUMN_PASS(1)
        for (int col = columns; col < 4; ++col)
            for (int row = 0; row < 8; ++row) work[row * 8 + col] = 0;
        ROW_PASS(1)
    } else {
        COLUMN_PASS(0)
        for (int col = columns; col < 8; ++col)
            for (int row = 0; row < 8; ++row) work[row * 8 + col] = 0;
        ROW_PASS(0)
    }
}

IWRAM_CODE int jpegBlockExtent(const int16_t* coef) {
    for (int k = 63; k > 0; --k)
        if (coef[jpegZigzag[k]]) return k + 1;
    return 1;
}

IWRAM_CODE void jpegClearBlock(int16_t* coef, int extent) {
    for (int k = 0; k < extent; ++k) coef[jpegZigzag[k]] = 0;
}
