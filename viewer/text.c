/*
 * Draws white glyphs into a 240-pixel-wide buffer and builds strings to show. Both drawing entry
 * points blank their background, then pass runs of characters, as pointer and count, to drawLine,
 * which centres them. The string builders return the address of the ending zero, so the next call
 * can continue there.
 */
#include "text.h"

#include "font.h"

#define SCREEN_W 240
#define SCREEN_H 160
#define MAX_COLUMNS (SCREEN_W / FONT_ADVANCE - 2)
#define WHITE 0x7FFF

static int length(const char* s) {
    int n = 0;
    while (s[n]) ++n;
    return n;
}

/* Lines are at most MAX_COLUMNS glyphs and centred, so every glyph is on
   the screen whole. */
static void drawGlyph(volatile uint16_t* screen, int x, int y, char c) {
    /* Keeps the glyph index within 0 to 94; other bytes, negative ones included where char is
       signed, show as a question mark. */
    if (c < 32 || c > 126) c = '?';
    const uint8_t* glyph = fontGlyphs[c - 32];
    int row = 0, col = 0;
    for (int bit = 0; bit < FONT_WIDTH * FONT_HEIGHT; ++bit) {
        /* Glyph bits run on from row to row without padding, lowest bit first: bit 10 is bit 2 of
           byte 1. */
        if ((glyph[bit >> 3] >> (bit & 7)) & 1) screen[(y + row) * SCREEN_W + x + col] = WHITE;
        if (++col == FONT_WIDTH) {
            col = 0;
            ++row;
        }
    }
}

static void drawLine(volatile uint16_t* screen, const char* s, int count, int y) {
    int x = (SCREEN_W - count * FONT_ADVANCE + 1) / 2;
    for (int i = 0; i < count; ++i) drawGlyph(screen, x + i * FONT_ADVANCE, y, s[i]);
}

void textShowMessage(uint16_t* screen, const char* message) {
    for (int i = 0; i < SCREEN_W * SCREEN_H; ++i) screen[i] = 0;
    /* Break into lines at blanks, at most MAX_COLUMNS characters each. */
    const char* starts[8];
    int counts[8];
    int lines = 0;
    const char* p = message;
    /* Text beyond the eighth line is dropped. */
    while (*p && lines < 8) {
        int rest = length(p);
        int take = rest;
        if (rest > MAX_COLUMNS) {
            /* The search starts at the character just past a full line, so a word ending exactly
               at the limit stays whole. */
            take = MAX_COLUMNS;
            while (take > 0 && p[take] != ' ') --take;
            /* No blank to break at: the word is cut at the limit. */
            if (take == 0) take = MAX_COLUMNS;
        }
        starts[lines] = p;
        counts[lines] = take;
        ++lines;
        p += take;
        while (*p == ' ') ++p;
    }
    int y = (SCREEN_H - lines * FONT_LINE) / 2;
    for (int i = 0; i < lines; ++i) drawLine(screen, starts[i], counts[i], y + i * FONT_LINE);
}

void textOverlay(volatile uint16_t* screen, const char* line, int* top, int* rows) {
    int count = length(line);
    /* A long line is cut here, not wrapped. */
    if (count > MAX_COLUMNS) count = MAX_COLUMNS;
    int width = count * FONT_ADVANCE + 5;
    int left = (SCREEN_W - width) / 2;
    *rows = FONT_HEIGHT + 6;
    *top = SCREEN_H - *rows - 4;
    for (int y = *top; y < *top + *rows; ++y)
        for (int x = left; x < left + width; ++x) screen[y * SCREEN_W + x] = 0;
    /* Three black rows stay above the glyphs and three below. */
    drawLine(screen, line, count, *top + 3);
}

/* Digits by repeated subtraction: the ARM7 has no divide instruction, and
   libgcc's division would cost more room than this. */
static const uint32_t powersOfTen[] = {1000000000u, 100000000u, 10000000u, 1000000u, 100000u,
                                       10000u,      1000u,      100u,      10u,      1u};

/* Needs room for 11 bytes: ten digits and the ending zero. */
char* textNumber(char* out, uint32_t value) {
    int started = 0;
    for (unsigned i = 0; i < sizeof powersOfTen / sizeof powersOfTen[0]; ++i) {
        char digit = '0';
        while (value >= powersOfTen[i]) {
            value -= powersOfTen[i];
            ++digit;
        }
        /* Leading zeros are skipped, but 105 keeps its middle one because started is set; the
           units digit is written even for 0. */
        if (digit != '0' || started || powersOfTen[i] == 1u) {
            *out++ = digit;
            started = 1;
        }
    }
    *out = 0;
    return out;
}

char* textAppend(char* out, const char* text) {
    while (*text) *out++ = *text++;
    *out = 0;
    return out;
}
