#ifndef PICARTA_VIEWER_FONT_H
#define PICARTA_VIEWER_FONT_H
#include <stdint.h>

#define FONT_WIDTH 5
#define FONT_HEIGHT 7
#define FONT_ADVANCE 6
#define FONT_LINE 10

/* fontGlyphs[c - 32] for printable ASCII c: pixel (row, column) is bit
   row * FONT_WIDTH + column of the glyph's bytes, from bit 0 of the first. */
#define FONT_BYTES 5
extern const uint8_t fontGlyphs[95][FONT_BYTES];

#endif
