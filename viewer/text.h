#ifndef PICARTA_VIEWER_TEXT_H
#define PICARTA_VIEWER_TEXT_H
/* Text on a 240 x 160 BGR555 screen buffer. */
#include <stdint.h>

/* Writes the message centred on a black screen, wrapped at blanks. */
void textShowMessage(uint16_t* screen, const char* message);

/* Writes one line in a black box centred at the bottom of the screen; returns
   the box's rows so the caller can restore them: [*top, *top + *rows). */
void textOverlay(volatile uint16_t* screen, const char* line, int* top, int* rows);

/* Formats a non-negative number; returns the end of the text. */
char* textNumber(char* out, uint32_t value);

/* Copies text to out, with its ending zero; returns the end of the text. */
char* textAppend(char* out, const char* text);

#endif
