#ifndef PICARTA_VIEWER_PICTURE_SCREEN_H
#define PICARTA_VIEWER_PICTURE_SCREEN_H
/* What the viewer puts on the screen for a picture of the PictureTable:
   the handheld's main loop and the desktop's rendering of it share this. */
#include <stdint.h>

#include "jpeg.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Decodes picture `index` (from 0) of a valid table with `count` pictures,
   all of whose `space` bytes can be read, onto `screen` (240 x 160 BGR555):
   the picture, or its message on black ("Picture 3: JPEG data cut short")
   when it cannot be shown. Returns the decoder's result; after
   JPEG_STOPPED or JPEG_NO_ROOM the screen is unfinished and holds no
   message. */
JpegResult pictureScreen(const uint8_t* table, uint32_t space, uint32_t count, uint32_t index,
                         uint16_t* screen);

/* The screen of a cartridge whose table is empty or damaged. */
void noPicturesScreen(uint16_t* screen);

#ifdef __cplusplus
}
#endif

#endif
