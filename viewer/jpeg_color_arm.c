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
   [2 cb] green of Cb, [2 cb + 1] blue of Cb, [512 + 2 cr] red of Cr,
   [513 + 2 cr] green of Cr. On the GBA blue is held 10 bits up, in its
   place in the assembly loops' fields. */
int32_t jpegChromaTables[1024];
static int tablesReady;

#ifdef PICARTA_GBA
#define BLUE_SCALE 1024
#else
#define BLUE_SCALE 1
#endif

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
        jpegChromaTables[2 * i + 1] = ((CB_B * c + HALF) >> 16) * BLUE_SCALE;
        jpegChromaTables[512 + 2 * i] = (CR_R * c + HALF) >> 16;
        jpegChromaTables[513 + 2 * i] = -CR_G * c;
    }
    tablesReady = 1;
}

/* The 5-bit table moved by each channel's offset: a pixel is three loads. */
static inline uint32_t toPixel(const uint8_t* red, const uint8_t* green, const uint8_t* blue,
                               int32_t lum) {
    return (uint32_t)(red[lum] | (green[lum] << 5) | (blue[lum] << 10));
}

#define CHROMA(cbValue, crValue)                                                       \
    uint32_t cbv = (cbValue), crv = (crValue);                                         \
    const uint8_t* red = clamp + jpegChromaTables[512 + 2 * crv];                      \
    const uint8_t* blue = clamp + jpegChromaTables[1 + 2 * cbv] / BLUE_SCALE;          \
    const uint8_t* green =                                                             \
        clamp + ((jpegChromaTables[2 * cbv] + jpegChromaTables[513 + 2 * crv]) >> 16)

#ifdef PICARTA_GBA
/* The 4:2:0 loop below in assembly (jpeg_color_asm.s). */
void jpegColor420Rows(const uint8_t* lum, const uint8_t* chroma, uint16_t* dst, uint32_t pairs,
                      uint32_t rowPairs, const int32_t* tables);
void jpegColor420Quads(const uint8_t* lum, const uint8_t* chroma, uint16_t* dst, uint32_t quads,
                       uint32_t rowPairs, const int32_t* tables);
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
                out[0] = (uint16_t)toPixel(red, green, blue, lum[0]);
                out[1] = (uint16_t)toPixel(red, green, blue, lum[1]);
                out[JPEG_SCREEN_WIDTH] = (uint16_t)toPixel(red, green, blue, lum[16]);
                out[JPEG_SCREEN_WIDTH + 1] = (uint16_t)toPixel(red, green, blue, lum[17]);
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
                *out++ = (uint16_t)toPixel(red, green, blue, lum[x]);
                *out++ = (uint16_t)toPixel(red, green, blue, lum[x + 1]);
            }
        } else {
            for (int x = x0; x < x0 + w; ++x) {
                CHROMA(cb[x >> hs1], cr[x >> hs2]);
                *out++ = (uint16_t)toPixel(red, green, blue, lum[x >> hs0]);
            }
        }
    }
}
