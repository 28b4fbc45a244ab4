/* The host's jpegColor420Mcu (jpeg_color.iwram.s on the GBA): the whole
   MCU through jpegColor, which gives the same pixels, so that the host runs
   the scan loop's way to the whole-MCU loop as the GBA does. */
#include "jpeg_internal.h"

void jpegColor420Mcu(const uint8_t* lum, const uint8_t* chroma, uint16_t* dst,
                     const int32_t* tables) {
    (void)tables; /* jpegColor reads jpegChromaTables itself */
    ColorJob job = {.plane = {lum, chroma, chroma + 256},
                    .stride = {16, 8, 8},
                    .hshift = {0, 1, 1},
                    .vshift = {0, 1, 1},
                    .components = 3,
                    .rgb = 0,
                    .whole420 = 1};
    jpegColor(&job, 0, 0, 16, 16, dst);
}
