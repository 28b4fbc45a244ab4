#ifndef PICARTA_VIEWER_STATUS_H
#define PICARTA_VIEWER_STATUS_H
/* A block of words at the start of IWRAM (0x03000000) where the viewer
   tells what it is doing; the emulator tests and the bench read it. */
#include <stdint.h>

#define VIEWER_STATUS_ADDRESS 0x03000000u
#define VIEWER_STATUS_MAGIC 0x41544350u /* "PCTA" */
#define VIEWER_NO_PICTURES 0xFFFFu      /* result when the table is empty or not valid */

typedef struct {
    uint32_t magic;        /* VIEWER_STATUS_MAGIC once the first screen is up */
    uint32_t polls;        /* times the main loop took the keys (once a frame when idle) */
    uint32_t shown;        /* pictures or messages put on screen so far */
    uint32_t index;        /* the picture on screen, from 0 */
    uint32_t count;        /* pictures in the table */
    uint32_t result;       /* JpegResult of the picture on screen */
    uint32_t cycles;       /* CPU cycles from the key press to the picture on screen */
    uint32_t slideshow;    /* 1 while the slideshow runs */
    uint32_t overlay;      /* frames the "n / N" line stays up */
    uint32_t decodeCycles; /* CPU cycles of the last decode alone */
} ViewerStatus;

#endif
