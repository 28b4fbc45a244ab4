/* The MCU's sample planes to BGR555 in the screen buffer, with an ordered
   dither before the cut to 5 bits a channel. ARM code in IWRAM.

   The screen has 31 steps from black to white where the samples have 255.
   The decoder's samples come scaled by s = 248 / 255 about 128 (jpeg.c's
   quantisation tables), that is s x + 3.51 for a sample x. Take away the
   3.51 and a channel's value v = s x lies in [0, 248]. With Bayer's 4 x 4
   dither d, 0 to 15, the 5 bits q = (2 v + d) / 16 rounded down are v / 8
   on the average over the pattern, which the screen shows as
   v / 8 x 255 / 31 = x. A cut without the dither loses 3.5 levels on the
   average and shows bands 8 levels apart. The dither's top level is taken
   as 14, so that flat black shows no specks (nor flat white); that costs
   0.05 levels on the average over the 256 grey levels.

   Grey and RGB pictures are worked out so, channel by channel. For YCbCr
   (JFIF's rules in 16-bit fixed point, each offset rounded on its own,
   chroma replicated from the nearest sample) a pixel's red, blue and green
   are worked out side by side in one word, in fields of ten bits at bits 0,
   10 and 20: a chroma sample's offsets are one table entry from Cb and one
   from Cr, and the luma and the dither go into all three fields at once.
   The fields hold whole levels only: they take the dither as (d + 1) / 2,
   0 to 7 (7 twice more), and the tables take away 4.01 rather than 3.51,
   since for a whole value w, (w - 4 + (d + 1) / 2) / 8 and (2 w - 7 + d) / 16
   round down alike. The assembly loop (jpeg_color.iwram.s) gives the same
   pixels as this C. */
#include "jpeg_internal.h"

/* Bayer's ordered dither by picture row and column, each mod 4 (picture
   coordinates, as MCUs start at multiples of 8): for grey and RGB 0 to 15,
   its 15 taken as 14; for YCbCr's fields (d + 1) / 2 of it, 8 taken as 7,
   which jpeg_color.iwram.s has in its code. */
static const uint8_t channelDither[4][4] IWRAM_DATA = {
    {0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {14, 7, 13, 5}};
static const uint8_t fieldDither[4][4] IWRAM_DATA = {
    {0, 4, 1, 5}, {6, 2, 7, 3}, {2, 6, 1, 5}, {7, 4, 7, 3}};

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
/* 128 (1 - s) = 3.51, the scaled samples' offset, and half a level more:
   4.01 in all, taken away from each field */
#define FIELD_OFFSET \
    ((int32_t)(128 * (JPEG_SCALE_ONE - JPEG_SCREEN_SCALE) + JPEG_SCALE_ONE / 2))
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
        jpegChromaTables[i] = ROUNDED(CB_B * c - FIELD_OFFSET) * (1 << 10) +
                              ROUNDED(-CB_G * c - FIELD_OFFSET) * (1 << 20);
        jpegChromaTables[256 + i] =
            ROUNDED(CR_R * c - FIELD_OFFSET) + ROUNDED(-CR_G * c) * (1 << 20);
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

/* The BGR555 pixel of luma lum, its dither (0 to 7) added, with the chroma
   offsets offsets. */
static inline uint32_t toPixel(uint32_t offsets, uint32_t lum) {
    uint32_t fields = offsets + lum * 0x100401u;
    if (fields & FIELD_OUT_OF_RANGE) fields = clampFields(fields);
    fields &= FIELD_TOP_FIVE;
    return ((fields | fields >> 15) >> 3) & 0x7FFF;
}

/* A grey or RGB channel's 5 bits from its scaled sample and the dither (0 to
   14): (2 sample - 7 + dither) / 16, clamped. */
static inline uint32_t channel(uint32_t sample, uint32_t dither) {
    int32_t v = (int32_t)(2 * sample + dither) - 7;
    if (v < 0) return 0;
    v >>= 4;
    return v > 31 ? 31 : (uint32_t)v;
}

#define CHROMA(cbValue, crValue) \
    const uint32_t offsets = (uint32_t)(jpegChromaTables[cbValue] + jpegChromaTables[256 + (crValue)])

IWRAM_CODE void jpegColorPrepare(ColorJob* job) {
    if (!tablesReady) makeTables();
    job->whole420 = job->components == 3 && !job->rgb && job->hshift[0] == 0 &&
                    job->vshift[0] == 0 && job->hshift[1] == 1 && job->hshift[2] == 1 &&
                    job->vshift[1] == 1 && job->vshift[2] == 1 && job->stride[0] == 16 &&
                    job->stride[1] == 8 && job->plane[2] == job->plane[1] + 256;
}

IWRAM_CODE void jpegColor(const ColorJob* job, int x0, int y0, int w, int h, uint16_t* dst) {
    const int hs0 = job->hshift[0], hs1 = job->hshift[1], hs2 = job->hshift[2];
    for (int y = y0; y < y0 + h; ++y, dst += JPEG_SCREEN_WIDTH) {
        const uint8_t* dither = channelDither[y & 3];
        const uint8_t* fields = fieldDither[y & 3];
        const uint8_t* p0 = job->plane[0] + (y >> job->vshift[0]) * job->stride[0];
        uint16_t* out = dst;
        if (job->components == 1) {
            for (int x = x0; x < x0 + w; ++x)
                *out++ = (uint16_t)(channel(p0[x], dither[x & 3]) * 0x421);
            continue;
        }
        const uint8_t* p1 = job->plane[1] + (y >> job->vshift[1]) * job->stride[1];
        const uint8_t* p2 = job->plane[2] + (y >> job->vshift[2]) * job->stride[2];
        if (job->rgb) {
            for (int x = x0; x < x0 + w; ++x) {
                const uint32_t d = dither[x & 3];
                *out++ = (uint16_t)(channel(p0[x >> hs0], d) | channel(p1[x >> hs1], d) << 5 |
                                    channel(p2[x >> hs2], d) << 10);
            }
        } else if (hs0 == 0 && hs1 == 1 && hs2 == 1 && ((x0 | w) & 1) == 0) {
            /* 4:2:2 and 4:2:0: one chroma sample for two neighbouring pixels. */
            for (int x = x0; x < x0 + w; x += 2) {
                CHROMA(p1[x >> 1], p2[x >> 1]);
                *out++ = (uint16_t)toPixel(offsets, p0[x] + fields[x & 3]);
                *out++ = (uint16_t)toPixel(offsets, p0[x + 1] + fields[(x + 1) & 3]);
            }
        } else {
            for (int x = x0; x < x0 + w; ++x) {
                CHROMA(p1[x >> hs1], p2[x >> hs2]);
                *out++ = (uint16_t)toPixel(offsets, p0[x >> hs0] + fields[x & 3]);
            }
        }
    }
}
