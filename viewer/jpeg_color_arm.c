/* YCbCr to BGR555, straight from the MCU's sample planes into the screen
   buffer. ARM code in IWRAM. The colour rules are those of JFIF in 16-bit
   fixed point, each offset rounded on its own; chroma is replicated from
   the nearest sample.

   A pixel's red, blue and green are worked out side by side in one word,
   in fields of ten bits at bits 0, 10 and 20: a chroma sample's offsets
   are one table entry from Cb and one from Cr, and the luma goes into all
   three fields at once. The assembly loops (jpeg_color_asm.s) do the same,
   so both give the same pixels. */
#include "jpeg_internal.h"

/* [cb] Cb's offsets: blue at bit 10, green at bit 20; [256 + cr] Cr's
   offsets: red at bit 0, green at bit 20. A negative offset borrows from
   the field above; the sum of a whole pixel's fields has none left over
   while every field is within [0, 255]. */
int32_t jpegChromaTables[512];
static int tablesReady;

/* 1.402, 0.344136, 0.714136 and 1.772 in 16-bit fixed point */
#define CR_R 91881
#define CB_G 22554
#define CR_G 46802
#define CB_B 116130
#define HALF (1 << 15)
#define ROUNDED(product) (((product) + HALF) >> 16)

/* Bits set in a pixel's word when a field has left [0, 255]. */
#define FIELD_OUT_OF_RANGE 0xF00C0300u
/* The top five bits of each field. */
#define FIELD_TOP_FIVE 0x0F83E0F8u
/* Bit 8 of each field. */
#define FIELD_BIT_8 0x10040100u

static void makeTables(void) {
    for (int i = 0; i < 256; ++i) {
        int32_t c = i - 128;
        jpegChromaTables[i] = ROUNDED(CB_B * c) * (1 << 10) + ROUNDED(-CB_G * c) * (1 << 20);
        jpegChromaTables[256 + i] = ROUNDED(CR_R * c) + ROUNDED(-CR_G * c) * (1 << 20);
    }
    tablesReady = 1;
}

/* Each field clamped to [0, 255]. With 256 added to each, no field borrows
   from the next; then bit 9 marks a field over 255 and, once those are
   full, a clear bit 8 one below 0. */
static uint32_t clampFields(uint32_t fields) {
    fields += FIELD_BIT_8;
    uint32_t over = fields & (FIELD_BIT_8 << 1);
    fields |= over - (over >> 9);
    uint32_t under = FIELD_BIT_8 & ~fields;
    return fields & ~(under - (under >> 8));
}

/* The BGR555 pixel of luma lum with the chroma offsets offsets. */
static inline uint32_t toPixel(uint32_t offsets, uint32_t lum) {
    uint32_t fields = offsets + lum * 0x100401u;
    if (fields & FIELD_OUT_OF_RANGE) fields = clampFields(fields);
    fields &= FIELD_TOP_FIVE;
    return ((fields | fields >> 15) >> 3) & 0x7FFF;
}

#define CHROMA(cbValue, crValue) \
    const uint32_t offsets = (uint32_t)(jpegChromaTables[cbValue] + jpegChromaTables[256 + (crValue)])

#ifdef PICARTA_GBA
/* The 4:2:0 loop below in assembly (jpeg_color_asm.s). */
void jpegColor420Rows(const uint8_t* lum, const uint8_t* chroma, uint16_t* dst, uint32_t pairs,
                      uint32_t rowPairs, const int32_t* tables);
void jpegColor420Quads(const uint8_t* lum, const uint8_t* chroma, uint16_t* dst, uint32_t quads,
                       uint32_t rowPairs, const int32_t* tables);
#endif

IWRAM_CODE void jpegColorPrepare(ColorJob* job) {
    if (!tablesReady) makeTables();
    job->whole420 = job->components == 3 && !job->rgb && job->hshift[0] == 0 && job->vshift[0] == 0 &&
                    job->hshift[1] == 1 && job->hshift[2] == 1 && job->vshift[1] == 1 &&
                    job->vshift[2] == 1 && job->stride[0] == 16 && job->stride[1] == 8 &&
                    job->plane[2] == job->plane[1] + 256;
}

IWRAM_CODE void jpegColor(const ColorJob* job, int x0, int y0, int w, int h, uint16_t* dst) {
    if (job->components == 1) {
        const uint8_t* plane = job->plane[0] + y0 * job->stride[0] + x0;
        for (int y = 0; y < h; ++y, plane += job->stride[0], dst += JPEG_SCREEN_WIDTH) {
            for (int x = 0; x < w; ++x) dst[x] = (uint16_t)((plane[x] >> 3) * 0x421);
        }
        return;
    }
    const int hs0 = job->hshift[0], hs1 = job->hshift[1], hs2 = job->hshift[2];
    const int vs1 = job->vshift[1];
    int y = y0;
    if (job->rgb) {
        for (; y < y0 + h; ++y, dst += JPEG_SCREEN_WIDTH) {
            const uint8_t* r = job->plane[0] + (y >> job->vshift[0]) * job->stride[0];
            const uint8_t* g = job->plane[1] + (y >> vs1) * job->stride[1];
            const uint8_t* b = job->plane[2] + (y >> job->vshift[2]) * job->stride[2];
            for (int x = x0; x < x0 + w; ++x)
                dst[x - x0] = (uint16_t)((r[x >> hs0] >> 3) | ((g[x >> hs1] >> 3) << 5) |
                                         ((b[x >> hs2] >> 3) << 10));
        }
        return;
    }
    if (job->whole420 && ((x0 | y0 | w | h) & 1) == 0 && ((uintptr_t)dst & 3) == 0) {
        /* 4:2:0 with the MCU planes laid out as the decoder keeps them:
           luma rows 16 bytes apart, Cr 256 bytes after Cb; two pixels are
           written as one word. */
        const uint8_t* lumRow = job->plane[0] + y0 * 16 + x0;
        const uint8_t* chromaRow = job->plane[1] + (y0 >> 1) * 8 + (x0 >> 1);
#ifdef PICARTA_GBA
        if (((x0 | w) & 3) == 0)
            jpegColor420Quads(lumRow, chromaRow, dst, (uint32_t)w >> 2, (uint32_t)h >> 1,
                              jpegChromaTables);
        else
            jpegColor420Rows(lumRow, chromaRow, dst, (uint32_t)w >> 1, (uint32_t)h >> 1,
                             jpegChromaTables);
#else
        for (; y < y0 + h; y += 2, dst += 2 * JPEG_SCREEN_WIDTH, lumRow += 32, chromaRow += 8) {
            const uint8_t* lum = lumRow;
            const uint8_t* chroma = chromaRow;
            uint16_t* out = dst;
            for (int pairs = w >> 1; pairs > 0; --pairs, lum += 2, ++chroma, out += 2) {
                CHROMA(chroma[0], chroma[256]);
                out[0] = (uint16_t)toPixel(offsets, lum[0]);
                out[1] = (uint16_t)toPixel(offsets, lum[1]);
                out[JPEG_SCREEN_WIDTH] = (uint16_t)toPixel(offsets, lum[16]);
                out[JPEG_SCREEN_WIDTH + 1] = (uint16_t)toPixel(offsets, lum[17]);
            }
        }
#endif
        return;
    }
    for (; y < y0 + h; ++y, dst += JPEG_SCREEN_WIDTH) {
        const uint8_t* lum = job->plane[0] + (y >> job->vshift[0]) * job->stride[0];
        const uint8_t* cb = job->plane[1] + (y >> vs1) * job->stride[1];
        const uint8_t* cr = job->plane[2] + (y >> job->vshift[2]) * job->stride[2];
        uint16_t* out = dst;
        if (hs0 == 0 && hs1 == 1 && hs2 == 1 && ((x0 | w) & 1) == 0) {
            /* 4:2:2 and 4:2:0: one chroma sample for two neighbouring pixels. */
            for (int x = x0; x < x0 + w; x += 2) {
                CHROMA(cb[x >> 1], cr[x >> 1]);
                *out++ = (uint16_t)toPixel(offsets, lum[x]);
                *out++ = (uint16_t)toPixel(offsets, lum[x + 1]);
            }
        } else {
            for (int x = x0; x < x0 + w; ++x) {
                CHROMA(cb[x >> hs1], cr[x >> hs2]);
                *out++ = (uint16_t)toPixel(offsets, lum[x >> hs0]);
            }
        }
    }
}
