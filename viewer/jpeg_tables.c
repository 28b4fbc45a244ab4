/* The tables made once, at the first picture: cheaper in main.bin than
   the tables themselves, and Thumb code in ROM, as they run once. */
#include "jpeg_internal.h"

/* The place in the block times 4 sits in the top byte, so one load gives
   both the block's parts and where the coefficient goes. */
void jpegMakeQuantMasks(void) {
    static int made;
    if (made) return;
    for (int t = 0; t < 4; ++t) {
        for (int k = 0; k < 64; ++k)
            jpegQuantMasks[t][k][1] =
                JPEG_MASK_BITS(jpegZigzag[k]) | ((uint32_t)JPEG_BLOCK_PLACE(jpegZigzag[k]) << 26);
        /* Past the block: coefficient 63 and no parts, for damaged data. */
        for (int k = 64; k < JPEG_QUANT_MASKS; ++k) jpegQuantMasks[t][k][1] = 63u << 26;
    }
    made = 1;
}

static int clampReady;

void jpegMakeSampleClamp(void) {
    if (clampReady) return;
    for (int i = 0; i < 1024; ++i) jpegSampleClamp[i] = (uint8_t)(i < 256 ? i : i < 640 ? 255 : 0);
    clampReady = 1;
}
