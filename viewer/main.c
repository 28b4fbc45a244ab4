/* The viewer: reads the PictureTable, shows picture 0 and pages through the
   pictures with the keys. Each picture is decoded into a buffer in EWRAM
   and copied to the screen in vertical blank, ahead of the display, so a
   half-decoded picture is never seen. While the user looks at a picture,
   three buffers come to hold it and both its neighbours: the one the next
   press in the same direction wants is decoded first, then the other one
   unless a press has just left it, then the picture on screen is copied
   from the screen unless its buffer still holds it. So paging on and
   turning back both show the picture at the next vertical blank, and a
   press needs one decode ahead, not two. */
#include "gba.h"
#include "jpeg.h"
#include "picture_screen.h"
#include "picture_table.h"
#include "text.h"
#include "viewer_port.h"
#include "viewer_status.h"

#define TABLE_ADDRESS PICTURE_TABLE_ADDRESS
#define TABLE_SPACE (ROM_END - TABLE_ADDRESS)

#define KEYS_NEXT (KEY_RIGHT | KEY_R | KEY_A)
#define KEYS_PREVIOUS (KEY_LEFT | KEY_L | KEY_B)
#define REPEAT_DELAY 20 /* frames before a held key repeats */
#define REPEAT_EVERY 6
#define SLIDESHOW_FRAMES 299 /* 5 seconds at 59.73 frames a second */
#define OVERLAY_FRAMES 120   /* 2 seconds */
#define OVERLAY_TOP (160 - 17) /* the rows the "n / N" line covers */
#define OVERLAY_ROWS 17

static uint16_t backBuffer[240 * 160] __attribute__((aligned(4))) EWRAM_BSS;
/* The picture's rows under the "n / N" line, put back when it goes. */
static uint16_t overlayRows[OVERLAY_ROWS * 240] __attribute__((aligned(4))) EWRAM_BSS;
static volatile ViewerStatus status __attribute__((section(".status")));

/* The keys, read by the vertical blank interrupt once a frame, so that a
   press during a decode is neither missed nor late. */
static volatile struct {
    uint32_t held;        /* down at the last vertical blank */
    uint32_t pressed;     /* went down since the main loop last took them */
    uint32_t pressCycles; /* the clock when the first of those went down */
    uint32_t stopKeys;    /* presses that stop the decode ahead */
    uint32_t frames;      /* vertical blanks so far */
} keys;

/* What a buffer holds: picture `index` whole (or its message); `index` |
   NOT_HELD after a stop or when the picture does not fit the buffer,
   NO_PICTURE once something else has overwritten it. */
typedef struct {
    uint32_t index, result, cycles;
} Held;
#define NO_PICTURE 0xFFFFFFFFu
#define NOT_HELD 0x80000000u
typedef struct {
    uint16_t* pixels;
    Held held;
} Buffer;
/* backBuffer takes every picture; the other two are spare room of the
   decoder's (jpeg.h), which some decodes need and overwrite. Decodes try
   them in this order, copies from the screen the other way round. */
static Buffer buffers[3];
#define BACK (&buffers[0])
#define SPARE (&buffers[1])
#define HEAD (&buffers[2])
static Held onScreen; /* what the screen shows, NO_PICTURE before the first */

extern void irq_handler(void);

static void startHardware(void) {
    REG_WAITCNT = WAITCNT_FAST_ROM;
    REG_DISPCNT = DISPCNT_MODE3 | DISPCNT_BG2;
    keys.held = KEY_ALL; /* keys held at start count only once released */
    IRQ_HANDLER_SLOT = (uint32_t)irq_handler;
    REG_DISPSTAT = DISPSTAT_VBLANK_IRQ;
    REG_IE = IRQ_VBLANK;
    REG_IME = 1;
    /* Timer 0 counts CPU cycles, timer 1 its overflows: a 32-bit clock. */
    REG_TM0CNT_L = 0;
    REG_TM1CNT_L = 0;
    REG_TM1CNT_H = TIMER_ENABLE | TIMER_CASCADE;
    REG_TM0CNT_H = TIMER_ENABLE;
}

static uint32_t cycleClock(void) {
    uint32_t high = REG_TM1CNT_L, low = REG_TM0CNT_L, again = REG_TM1CNT_L;
    if (again != high) low = REG_TM0CNT_L;
    return (again << 16) | low;
}

/* Called by irq_handler at each vertical blank. */
void viewerVBlank(void) {
    uint32_t held = ~(uint32_t)REG_KEYINPUT & KEY_ALL;
    uint32_t pressed = held & ~keys.held;
    keys.held = held;
    keys.frames = keys.frames + 1;
    if (!pressed) return;
    if (!keys.pressed) keys.pressCycles = cycleClock();
    keys.pressed = keys.pressed | pressed;
    if (pressed & keys.stopKeys) jpegStopRequested = 1;
}

static void waitVBlank(void) {
    __asm__ volatile("swi 0x05" ::: "r0", "r1", "r2", "r3", "memory");
}

static void copyWords(const volatile void* from, volatile void* to, uint32_t pixels) {
    REG_DMA3SAD = (uint32_t)from;
    REG_DMA3DAD = (uint32_t)to;
    REG_DMA3CNT = DMA_ENABLE | DMA_32BIT | (pixels / 2);
}

/* The last line of vertical blank (lines 160 to 227) at which a copy may
   still start: the DMA copies a row in under 1,000 cycles where the display
   takes 1,232 to show one, so a copy started before the display's first
   row stays ahead of it all the way down; two lines are kept spare. */
#define LAST_COPY_LINE 225

/* Copies pixels to the screen at once when vertical blank has begun and
   still has lines to go, else from the start of the next: either way the
   copy stays ahead of the display, and the picture waits for no more than
   it must. */
static void present(const uint16_t* from, volatile uint16_t* to, uint32_t pixels) {
    uint32_t line = REG_VCOUNT;
    if (line < 160 || line > LAST_COPY_LINE) waitVBlank();
    copyWords(from, to, pixels);
}

static uint32_t pictureCountInRom(void) {
    return pictureCount((const uint8_t*)TABLE_ADDRESS, TABLE_SPACE);
}

static uint32_t overlayDrawn;

static void drawOverlay(uint32_t index, uint32_t count) {
    if (!overlayDrawn) copyWords(VRAM + OVERLAY_TOP * 240, overlayRows, OVERLAY_ROWS * 240);
    overlayDrawn = 1;
    char line[24];
    char* p = textNumber(line, index + 1);
    p = textAppend(p, " / ");
    textNumber(p, count);
    int top, rows;
    textOverlay(VRAM, line, &top, &rows);
}

static void restoreOverlay(void) {
    present(overlayRows, VRAM + OVERLAY_TOP * 240, OVERLAY_ROWS * 240);
    overlayDrawn = 0;
}

/* Decodes picture `index` into `buffer`, or its message when it cannot be
   shown; a stop request (or no room) leaves it not valid. */
static void decodePicture(Buffer* buffer, uint32_t index, uint32_t count) {
    uint32_t decodeStart = cycleClock();
    jpegSpareScreenOverwritten = jpegHeadScreenOverwritten = 0;
    Held* held = &buffer->held;
    JpegResult result =
        pictureScreen((const uint8_t*)TABLE_ADDRESS, TABLE_SPACE, count, index, buffer->pixels);
    held->cycles = cycleClock() - decodeStart;
    held->index = result < JPEG_STOPPED ? index : index | NOT_HELD;
    held->result = result;
    if (jpegSpareScreenOverwritten) SPARE->held.index = NO_PICTURE;
    if (jpegHeadScreenOverwritten) HEAD->held.index = NO_PICTURE;
}

static Buffer* holding(uint32_t index) {
    for (int i = 0; i < 3; ++i)
        if (buffers[i].held.index == index) return &buffers[i];
    return 0;
}

/* The first buffer (in the order for decodes or for copies) that holds
   neither picture a nor b; with three buffers there always is one. */
static Buffer* bufferBesides(int forDecode, uint32_t a, uint32_t b) {
    for (int i = 0; i < 3; ++i) {
        Buffer* buffer = &buffers[forDecode ? i : 2 - i];
        uint32_t held = buffer->held.index;
        if (held == NO_PICTURE || (held != a && held != b)) return buffer;
    }
    return BACK;
}

/* Decodes picture `index` into `buffer`, or into backBuffer when it does not
   fit; the buffer that holds it after. */
static Buffer* decodeInto(Buffer* buffer, uint32_t index, uint32_t count) {
    decodePicture(buffer, index, count);
    if (buffer != BACK && buffer->held.result == JPEG_NO_ROOM && !jpegStopRequested) {
        buffer = BACK;
        decodePicture(buffer, index, count);
    }
    return buffer;
}

/* Copies the picture on screen into `buffer`, with the rows the "n / N"
   line covers put back. */
static void keepScreen(Buffer* buffer) {
    copyWords(VRAM, buffer->pixels, 240 * 160);
    if (overlayDrawn)
        copyWords(overlayRows, buffer->pixels + OVERLAY_TOP * 240, OVERLAY_ROWS * 240);
    buffer->held = onScreen;
}

/* Shows picture `index`, reached by a press (or the slideshow) towards
   `next`, the picture the next such press wants. The picture it replaces,
   when no buffer holds it, is copied into one that holds neither. */
static void showPicture(uint32_t index, uint32_t next, uint32_t count, uint32_t startCycles) {
    Buffer* from = holding(index);
    if (!from) from = decodeInto(bufferBesides(1, onScreen.index, next), index, count);
    if (onScreen.index != NO_PICTURE && !holding(onScreen.index))
        keepScreen(bufferBesides(0, index, next));
    present(from->pixels, VRAM, 240 * 160);
    onScreen = from->held;
    overlayDrawn = 0;
    if (status.overlay) drawOverlay(index, count);
    status.cycles = cycleClock() - startCycles;
    status.decodeCycles = from->held.cycles;
    status.index = index;
    status.result = from->held.result;
    status.shown = status.shown + 1;
}

static uint32_t neighbour(uint32_t index, uint32_t count, uint32_t forward) {
    if (forward) return index + 1 == count ? 0 : index + 1;
    return index == 0 ? count - 1 : index - 1;
}

/* What the viewer does while no key is down, one step a call: decodes
   the picture the next press in the direction of the last one wants, else
   the one a press the other way wants, else copies the picture on screen
   into a buffer; false when all three are held (or cannot be). A key that
   wants something else stops a decode, to be acted on at once. */
static int prepareAhead(uint32_t index, uint32_t forward, uint32_t count) {
    uint32_t next = neighbour(index, count, forward);
    uint32_t back = neighbour(index, count, !forward);
    uint32_t acting = KEYS_NEXT | KEYS_PREVIOUS | KEY_START | KEY_SELECT;
    if (!holding(next)) {
        keys.stopKeys = acting & ~(forward ? KEYS_NEXT : KEYS_PREVIOUS);
        decodeInto(bufferBesides(1, back, index), next, count);
    } else if (!holding(back) && !holding(back | NOT_HELD)) {
        /* Not tried again after a stop or when it does not fit (a key press
           that moves changes it). */
        keys.stopKeys = acting;
        decodePicture(bufferBesides(1, next, index), back, count);
    } else if (!holding(index)) {
        keepScreen(bufferBesides(0, next, back));
        return 1;
    } else {
        return 0;
    }
    keys.stopKeys = 0;
    jpegStopRequested = 0;
    return 1;
}

int main(void) {
    startHardware();
    status.polls = status.shown = status.index = status.cycles = 0;
    status.slideshow = status.overlay = 0;
    uint32_t count = pictureCountInRom();
    status.count = count;
    if (count == 0) {
        noPicturesScreen(backBuffer);
        present(backBuffer, VRAM, 240 * 160);
        status.result = VIEWER_NO_PICTURES;
        status.shown = 1;
        status.magic = VIEWER_STATUS_MAGIC;
        for (;;) {
            waitVBlank();
            status.polls = status.polls + 1;
        }
    }

    uint32_t index = 0, forward = 1;
    BACK->pixels = backBuffer;
    SPARE->pixels = jpegSpareScreen;
    HEAD->pixels = jpegHeadScreen;
    BACK->held.index = SPARE->held.index = HEAD->held.index = onScreen.index = NO_PICTURE;
    showPicture(index, neighbour(index, count, forward), count, cycleClock());
    status.magic = VIEWER_STATUS_MAGIC;

    uint32_t repeatTimer = 0, slideTimer = 0, lastFrame = keys.frames;
    for (;;) {
        /* Nothing to do until a key goes down but the work ahead. */
        if (!keys.pressed && prepareAhead(index, forward, count)) continue;
        if (!keys.pressed) waitVBlank();
        status.polls = status.polls + 1;
        REG_IME = 0;
        uint32_t pressed = keys.pressed, pressCycles = keys.pressCycles;
        keys.pressed = 0;
        REG_IME = 1;
        uint32_t now = cycleClock();
        uint32_t held = keys.held;
        uint32_t elapsed = keys.frames - lastFrame;
        lastFrame += elapsed;

        uint32_t navigation = pressed & (KEYS_NEXT | KEYS_PREVIOUS);
        uint32_t start = navigation ? pressCycles : now;
        if (held & (KEYS_NEXT | KEYS_PREVIOUS)) {
            if (navigation) {
                repeatTimer = REPEAT_DELAY;
            } else if (repeatTimer > elapsed) {
                repeatTimer -= elapsed;
            } else if (repeatTimer) {
                repeatTimer = REPEAT_EVERY;
                navigation = held & (KEYS_NEXT | KEYS_PREVIOUS);
            }
        }
        if (pressed & KEY_START) {
            status.slideshow = !status.slideshow;
            slideTimer = 0;
        }
        if (pressed & KEY_SELECT) {
            status.overlay = OVERLAY_FRAMES;
            drawOverlay(index, count);
        } else if (status.overlay) {
            status.overlay = status.overlay > elapsed ? status.overlay - elapsed : 0;
            if (status.overlay == 0) restoreOverlay();
        }

        slideTimer += elapsed;
        if (navigation) {
            status.slideshow = 0;
            forward = (navigation & KEYS_NEXT) != 0;
        } else if (status.slideshow && slideTimer >= SLIDESHOW_FRAMES) {
            slideTimer = 0;
            forward = 1;
        } else {
            continue;
        }
        index = neighbour(index, count, forward);
        showPicture(index, neighbour(index, count, forward), count, start);
    }
}
