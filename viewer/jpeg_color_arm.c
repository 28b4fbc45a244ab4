/* YCbCr to BGR555, straight from the MCU's sample planes into the screen
   buffer. ARM code in IWRAM. The colour rules are those of JFIF, rounded in
   16-bit fixed point; chroma is replicated from the nearest sample. */
#include "jpeg_internal.h"

/* clamp(v, 0, 255) >> 3, indexed by v + 256 for v in [-256, 511]. */
uint8_t jpegFiveBits[768];
/* The colour offsets of each chroma value, rounded as JFIF decoders do:
   red from Cr, blue from Cb, green from both (16-bit fixed point parts). */
/* Four tables in one block, so one register reaches all of them, each
   chroma value's two entries side by side so that one LDM loads both:
   [2 cb] green of Cb, [2 cb + 1] blue of Cb, [512 + 2 cr] green of Cr,
   [513 + 2 cr] red of Cr. */
int32_t jpegChromaTables[1024];
static int tablesReady;

/* 1.402, 0.344136, 0.714136 and 1.772 in 16-bit fixed point */
#define CR_R 91881
#define CB_G 22554
#define CR_G 46802
#define CB_B 116130
#define HALF (1 << 15)

static void makeTables(void) {
    for (int i = 0; i < 768; ++i) {
        int v = i - 256;
        jpegFiveBits[i] = (uint8_t)((v < 0 ? 0 : v > 255 ? 255 : v) >> 3);
    }
    for (int i = 0; i < 256; ++i) {
        int32_t c = i - 128;
        jpegChromaTables[2 * i] = -CB_G * c + HALF;
        jpegChromaTables[2 * i + 1] = (CB_B * c + HALF) >> 16;
        jpegChromaTables[512 + 2 * i] = -CR_G * c;
        jpegChromaTables[513 + 2 * i] = (CR_R * c + HALF) >> 16;
    }
    tablesReady = 1;
}

static inline uint32_t toPixel(const uint8_t* clamp, int32_t lum, int32_t red, int32_t green,
                               int32_t blue) {
    return (uint32_t)(clamp[lum + red] | (clamp[lum + green] << 5) | (clamp[lum + blue] << 10));
}

#define CHROMA(cbValue, crValue)                                           \
    uint32_t cbv = (cbValue), crv = (crValue);                             \
    int32_t red = jpegChromaTables[513 + 2 * crv], blue = jpegChromaTables[1 + 2 * cbv]; \
    int32_t green = (jpegChromaTables[2 * cbv] + jpegChromaTables[512 + 2 * crv]) >> 16

#ifdef PICARTA_GBA
/* The 4:2:0 loop below in assembly (jpeg_color_asm.s). */
void jpegColor420Rows(const uint8_t* lum, const uint8_t* chroma, uint16_t* dst, uint32_t pairs,
                      uint32_t rowPairs, const int32_t* tables, const uint8_t* clamp);
void jpegColor420Quads(const uint8_t* lum, const uint8_t* chroma, uint16_t* dst, uint32_t quads,
                       uint32_t rowPairs, const int32_t* tables, const uint8_t* clamp);
#endif

IWRAM_CODE void jpegColorPrepare(ColorJob* job) {
    if (!tablesReady) makeTables();
    job->whole420 = job->components == 3 && job->hshift[0] == 0 && job->vshift[0] == 0 &&
                    job->hshift[1] == 1 && job->hshift[2] == 1 && job->vshift[1] == 1 &&
                    job->vshift[2] == 1 && job->stride[0] == 16 && job->stride[1] == 8 &&
                    job->plane[2] == job->plane[1] + 256;
}

IWRAM_CODE void jpegColor(const ColorJob* job, int x0, int y0, int w, int h, uint16_t* dst) {
    const uint8_t* clamp = jpegFiveBits + 256;
    if (job->components == 1) {
        const uint8_t* plane = job->plane[0] + y0 * job->stride[0] + x0;
        for (int y = 0; y < h; ++y, plane += job->stride[0], dst += JPEG_SCREEN_WIDTH) {
            for (int x = 0; x < w; ++x) dst[x] = (uint16_t)(clamp[plane[x]] * 0x421);
        }
        return;
    }
    const int hs0 = job->hshift[0], hs1 = job->hshift[1], hs2 = job->hshift[2];
    const int vs1 = job->vshift[1];
    int y = y0;
    if (job->whole420 && ((x0 | y0 | w | h) & 1) == 0 && ((uintptr_t)dst & 3) == 0) {
        /* 4:2:0 with the MCU planes laid out as the decoder keeps them:
           luma rows 16 bytes apart, Cr 256 bytes after Cb; two pixels are
           written as one word. */
        const uint8_t* lumRow = job->plane[0] + y0 * 16 + x0;
        const uint8_t* chromaRow = job->plane[1] + (y0 >> 1) * 8 + (x0 >> 1);
#ifdef PICARTA_GBA
        if (((x0 | w) & 3) == 0)
            jpegColor420Quads(lumRow, chromaRow, dst, (uint32_t)w >> 2, (uint32_t)h >> 1,
                              jpegChromaTables, clamp);
        else
            jpegColor420Rows(lumRow, chromaRow, dst, (uint32_t)w >> 1, (uint32_t)h >> 1,
                             jpegChromaTables, clamp);
#else
        const int32_t* t = jpegChromaTables;
        for (; y < y0 + h; y += 2, dst += 2 * JPEG_SCREEN_WIDTH, lumRow += 32, chromaRow += 8) {
            const uint8_t* lum = lumRow;
            const uint8_t* chroma = chromaRow;
            uint16_t* out = dst;
            for (int pairs = w >> 1; pairs > 0; --pairs, lum += 2, ++chroma, out += 2) {
                uint32_t cbv = chroma[0], crv = chroma[256];
                int32_t green = (t[2 * cbv] + t[512 + 2 * crv]) >> 16;
                int32_t red = t[513 + 2 * crv], blue = t[1 + 2 * cbv];
                int32_t l = lum[0];
                out[0] =
                    (uint16_t)(clamp[l + red] | (clamp[l + green] << 5) | (clamp[l + blue] << 10));
                l = lum[1];
                out[1] =
                    (uint16_t)(clamp[l + red] | (clamp[l + green] << 5) | (clamp[l + blue] << 10));
                l = lum[16];
                out[JPEG_SCREEN_WIDTH] =
                    (uint16_t)(clamp[l + red] | (clamp[l + green] << 5) | (clamp[l + blue] << 10));
                l = lum[17];
                out[JPEG_SCREEN_WIDTH + 1] =
                    (uint16_t)(clamp[l + red] | (clamp[l + green] << 5) | (clamp[l + blue] << 10));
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
                *out++ = (uint16_t)toPixel(clamp, lum[x], red, green, blue);
                *out++ = (uint16_t)toPixel(clamp, lum[x + 1], red, green, blue);
            }
        } else {
            for (int x = x0; x < x0 + w; ++x) {
                CHROMA(cb[x >> hs1], cr[x >> hs2]);
                *out++ = (uint16_t)toPixel(clamp, lum[x >> hs0], red, green, blue);
            }
        }
    }
}
