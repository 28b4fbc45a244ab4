#ifndef PICARTA_VIEWER_FONT_H
#define PICARTA_VIEWER_FONT_H
#include <stdint.h>

#define FONT_WIDTH 5
#define FONT_HEIGHT 7
#define FONT_ADVANCE 6
#define FONT_LINE 10

/* fontGlyphs[c - 32] for printable ASCII c; bit 4 of a row is its left pixel. */
extern const uint8_t fontGlyphs[95][7];

#endif
