/* The host's twin of jpeg_idct.iwram.s: the 8 x 8 inverse DCT in C, the
   same arithmetic and the same short cuts, which the unit tests hold
   against the double-precision transform and against which the emulator
   tests hold the assembly.

   The fast factorisation of Arai, Agui and Nakajima: 5 multiplications per
   8 points, with the remaining scale factors folded into the quantisation
   table (jpegScaleQuant), so dequantisation and scaling are one
   multiplication per coefficient. Separable: columns, then rows. Columns
   and rows whose AC coefficients are all zero, and blocks whose
   coefficients stay in the top-left 4 x 4 corner, take short cuts. The
   sums are unsigned so that damaged data wraps around instead of
   overflowing; real data stays inside 32 bits, even the hard black and
   white patterns of the host test at unit quantisation. */
#include "jpeg_internal.h"

/* 8-bit constants: a product is one MUL (or a few shifted additions) whose
   shift folds into the next addition; with IDCT_FRACTION_BITS at 10 the
   products of real coefficients still fit in 32 bits, and the scaled
   quantisation values keep their precision (at 8 bits a unit-quantised
   checkerboard came back 6 levels off). */
#define CONST_BITS 8
/* 1.414213562, 1.847759065, 1.082392200 and 2.613125930 */
#define K_1_414 362
#define K_1_847 473
#define K_1_082 277
#define K_2_613 669

static inline uint32_t mulConst(uint32_t v, uint32_t k) {
    return (uint32_t)((int32_t)(v * k) >> CONST_BITS);
}

/* v * 1.414 as v * 181 >> 7, the same as v * 362 >> 8 while the product
   fits, and as jpeg_idct.iwram.s makes it when damaged data takes it past 32
   bits, so that the host and the GBA give the same pixels even then. */
static inline uint32_t mulSqrt2(uint32_t v) {
    return (uint32_t)((int32_t)(v * (K_1_414 / 2)) >> (CONST_BITS - 1));
}

/* One 8-point transform of inputs scaled by s(k); the outputs are 2 sqrt 2
   times the true ones, which the final shift takes out for both passes. */
#define IDCT_1D(i0, i1, i2, i3, i4, i5, i6, i7, o0, o1, o2, o3, o4, o5, o6, o7)  \
    do {                                                                         \
        uint32_t t10 = (i0) + (i4), t11 = (i0) - (i4);                           \
        uint32_t t13 = (i2) + (i6);                                              \
        uint32_t t12 = mulSqrt2((i2) - (i6)) - t13;                              \
        uint32_t e0 = t10 + t13, e3 = t10 - t13, e1 = t11 + t12, e2 = t11 - t12; \
        uint32_t z13 = (i5) + (i3), z10 = (i5) - (i3);                           \
        uint32_t z11 = (i1) + (i7), z12 = (i1) - (i7);                           \
        uint32_t p7 = z11 + z13;                                                 \
        uint32_t p11 = mulSqrt2(z11 - z13);                                      \
        uint32_t z5 = mulConst(z10 + z12, K_1_847);                              \
        uint32_t p10 = mulConst(z12, K_1_082) - z5;                              \
        uint32_t p12 = z5 - mulConst(z10, K_2_613);                              \
        uint32_t p6 = p12 - p7, p5 = p11 - p6, p4 = p10 + p5;                    \
        o0 = e0 + p7;                                                            \
        o7 = e0 - p7;                                                            \
        o1 = e1 + p6;                                                            \
        o6 = e1 - p6;                                                            \
        o2 = e2 + p5;                                                            \
        o5 = e2 - p5;                                                            \
        o3 = e3 - p4;                                                            \
        o4 = e3 + p4;                                                            \
    } while (0)

/* The samples are the row outputs >> (IDCT_FRACTION_BITS + 3), plus 128:
   the bias (IDCT_OUT_BIAS) comes in the block's DC coefficient, since every
   output of both passes carries it with weight 1. */
#define OUT_SHIFT IDCT_OUT_SHIFT

#define SAMPLE(v) ((uint32_t)jpegSampleClamp[((uint32_t)((int32_t)(v) >> OUT_SHIFT)) & 1023u])

static inline uint32_t toSample(uint32_t v) {
    return SAMPLE(v);
}

/* One column of the first pass: inputs coef[col + 8 * row], outputs
   work[col + 8 * row]; HALF when rows 4 to 7 are zero. */
#define COLUMN(HALF)                                                                              \
    do {                                                                                          \
        const int32_t* c = coef + col;                                                            \
        uint32_t* w = work + col;                                                                 \
        uint32_t x4 = (HALF) ? 0 : (uint32_t)c[32], x5 = (HALF) ? 0 : (uint32_t)c[40];            \
        uint32_t x6 = (HALF) ? 0 : (uint32_t)c[48], x7 = (HALF) ? 0 : (uint32_t)c[56];            \
        IDCT_1D((uint32_t)c[0], (uint32_t)c[8], (uint32_t)c[16], (uint32_t)c[24], x4, x5, x6, x7, \
                w[0], w[8], w[16], w[24], w[32], w[40], w[48], w[56]);                            \
    } while (0)

/* The first pass over the columns left in `todo` (one bit a column, the
   lowest first, above them a stop bit); HALF when rows 4 to 7 are zero,
   else a column whose rows 4 to 7 are zero takes the shorter transform. */
#define COLUMNS(HALF)                                                     \
    for (int col = 0; todo != 1; ++col, todo >>= 1) {                     \
        if (!(todo & 1)) {                                                \
            /* flat or empty: the same value all the way down */          \
            uint32_t dc = (uint32_t)coef[col];                            \
            uint32_t* w = work + col;                                     \
            w[0] = w[8] = w[16] = w[24] = dc;                             \
            w[32] = w[40] = w[48] = w[56] = dc;                           \
        } else if ((HALF) ||                                              \
                   !(coef[col + 32] | coef[col + 40] | coef[col + 48] | coef[col + 56])) { \
            COLUMN(1);                                                    \
        } else {                                                          \
            COLUMN(0);                                                    \
        }                                                                 \
    }

/* Four outputs of a row as their samples' bytes. */
#define PACKED(a, b, c, d) (SAMPLE(a) | (SAMPLE(b) << 8) | (SAMPLE(c) << 16) | (SAMPLE(d) << 24))

/* The row pass, for the INPUTS a row may have (8, 4 or 2): the columns past
   them are zero. */
#define ROWS(INPUTS)                                                                     \
    for (int row = 0; row < 8; ++row, out += stride) {                                   \
        const uint32_t* w = work + row * 8;                                              \
        uint32_t r0, r1, r2, r3, r4, r5, r6, r7;                                         \
        IDCT_1D(w[0], w[1], (INPUTS) > 2 ? w[2] : 0, (INPUTS) > 2 ? w[3] : 0,            \
                (INPUTS) > 4 ? w[4] : 0, (INPUTS) > 4 ? w[5] : 0, (INPUTS) > 4 ? w[6] : 0, \
                (INPUTS) > 4 ? w[7] : 0, r0, r1, r2, r3, r4, r5, r6, r7);                 \
        ((uint32_t*)out)[0] = PACKED(r0, r1, r2, r3);                                     \
        ((uint32_t*)out)[1] = PACKED(r4, r5, r6, r7);                                     \
    }

void jpegIdct(int32_t* coef, uint8_t* out, int stride, uint32_t masks) {
    jpegMakeSampleClamp();
    uint32_t columns = masks & 0xFF, acColumns = (masks >> 8) & 0xFF, rows = masks >> 16;
    if (columns <= 1 && acColumns == 0) {
        /* Only the DC coefficient: every output equals it. */
        uint32_t v = toSample((uint32_t)coef[0]) * 0x01010101u;
        for (int row = 0; row < 8; ++row, out += stride) {
            ((uint32_t*)out)[0] = v;
            ((uint32_t*)out)[1] = v;
        }
        return;
    }
    if (acColumns == 0) {
        /* Only row 0 holds coefficients: each column is flat, so every row
           is row 0's transform. */
        uint32_t r0, r1, r2, r3, r4, r5, r6, r7;
        IDCT_1D((uint32_t)coef[0], (uint32_t)coef[1], (uint32_t)coef[2], (uint32_t)coef[3],
                (uint32_t)coef[4], (uint32_t)coef[5], (uint32_t)coef[6], (uint32_t)coef[7],
                r0, r1, r2, r3, r4, r5, r6, r7);
        uint32_t low = PACKED(r0, r1, r2, r3), high = PACKED(r4, r5, r6, r7);
        for (int row = 0; row < 8; ++row, out += stride) {
            ((uint32_t*)out)[0] = low;
            ((uint32_t*)out)[1] = high;
        }
        return;
    }
    uint32_t work[64];
    /* The inputs a row may have: the columns past them are zero. */
    int lastColumn = (columns & 0xFC) == 0 ? 2 : (columns & 0xF0) == 0 ? 4 : 8;
    int halfColumns = (rows & 0xF0) == 0;
    /* One bit a column to do, the lowest first, above them a stop bit. */
    uint32_t todo = (acColumns & ((1u << lastColumn) - 1)) | (1u << lastColumn);
    /* One loop for each kind of column pass, rather than the test in it. */
    if (halfColumns) {
        COLUMNS(1);
    } else {
        COLUMNS(0);
    }
    if (columns == 1) {
        /* Only column 0 is non-zero: each row is flat. */
        for (int row = 0; row < 8; ++row, out += stride) {
            uint32_t v = toSample(work[row * 8]) * 0x01010101u;
            ((uint32_t*)out)[0] = v;
            ((uint32_t*)out)[1] = v;
        }
    } else {
        if (lastColumn == 2) {
            ROWS(2)
        } else if (lastColumn == 4) {
            ROWS(4)
        } else {
            ROWS(8)
        }
    }
}
