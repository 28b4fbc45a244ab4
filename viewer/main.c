/* The viewer: reads the PictureTable, shows the picture it was left at (or
   picture 0) and pages through the pictures with the keys, one or ten at a
   time. Each picture is decoded into a buffer in EWRAM and copied to the
   screen in vertical blank, ahead of the display, so a half-decoded
   picture is never seen. While the user looks at a picture, three buffers
   come to hold it and both its neighbours the last move's step away: the
   one the next such move wants is decoded first, then the other one unless
   a move has just left it, then the picture on screen is copied from the
   screen unless its buffer still holds it. So moving on and turning back
   both show the picture at the next vertical blank, and a move needs one
   decode ahead, not two. The slideshow fades from picture to picture; the
   place is kept in SRAM (saved_place.h). */
#include "gba.h"
#include "jpeg.h"
#include "picture_screen.h"
#include "picture_table.h"
#include "saved_place.h"
#include "text.h"
#include "viewer_port.h"
#include "viewer_status.h"

#define TABLE_ADDRESS PICTURE_TABLE_ADDRESS
#define TABLE_SPACE (ROM_END - TABLE_ADDRESS)

#define KEYS_NEXT (KEY_RIGHT | KEY_R | KEY_A)
#define KEYS_PREVIOUS (KEY_LEFT | KEY_L | KEY_B)
#define KEY_JUMP_ON KEY_UP
#define KEY_JUMP_BACK KEY_DOWN
#define KEYS_MOVE (KEYS_NEXT | KEYS_PREVIOUS | KEY_JUMP_ON | KEY_JUMP_BACK)
#define KEYS_FIRST (KEY_L | KEY_R) /* together: to the first picture */
#define JUMP 10                    /* pictures a jump key moves */
#define REPEAT_DELAY 20 /* frames before a held key repeats */
#define REPEAT_EVERY 6
#define SLIDESHOW_FRAMES 299 /* 5 seconds at 59.73 frames a second */
#define OVERLAY_FRAMES 120   /* 2 seconds */
#define SAVE_AFTER_FRAMES 60 /* a second on screen before the place is saved */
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

/* The buffer that holds picture `index`, reached by a move (or the
   slideshow) towards `next`, the picture the next such move wants, decoded
   first if no buffer holds it; the picture on screen, when no buffer holds
   it, is copied into one that holds neither. */
static Buffer* pictureReady(uint32_t index, uint32_t next, uint32_t count) {
    Buffer* from = holding(index);
    if (!from) from = decodeInto(bufferBesides(1, onScreen.index, next), index, count);
    if (onScreen.index != NO_PICTURE && !holding(onScreen.index))
        keepScreen(bufferBesides(0, index, next));
    return from;
}

/* Copies a ready picture to the screen, the "n / N" line on it while that
   is up, and reports it. */
static void presentPicture(const Buffer* from, uint32_t index, uint32_t count,
                           uint32_t startCycles) {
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

static void showPicture(uint32_t index, uint32_t next, uint32_t count, uint32_t startCycles) {
    presentPicture(pictureReady(index, next, count), index, count, startCycles);
}

/* The brightness of each frame of a fade, from the picture to black. */
static const uint8_t fadeLevels[] = {3, 5, 8, 11, 13, BLDY_BLACK};
#define FADE_STEPS (sizeof fadeLevels / sizeof fadeLevels[0])

/* Shows picture `index` as showPicture does, the old picture fading to
   black and the new one in from black, a frame for each step (12 in all).
   The new picture is ready before the fade starts, so the fade never waits
   for a decode; a key pressed meanwhile ends the fade at once. */
static void fadeToPicture(uint32_t index, uint32_t next, uint32_t count, uint32_t startCycles) {
    Buffer* from = pictureReady(index, next, count);
    REG_BLDCNT = BLDCNT_BG2_DARKER;
    for (uint32_t i = 0; i < FADE_STEPS && !keys.pressed; ++i) {
        waitVBlank();
        REG_BLDY = fadeLevels[i];
    }
    /* Copied in vertical blank behind a black screen, or, after a key, at
       full brightness as a press shows a picture. */
    if (keys.pressed) REG_BLDCNT = 0;
    presentPicture(from, index, count, startCycles);
    for (uint32_t i = FADE_STEPS - 1; i > 0 && !keys.pressed; --i) {
        waitVBlank();
        REG_BLDY = fadeLevels[i - 1];
    }
    if (!keys.pressed) waitVBlank();
    REG_BLDCNT = 0;
    REG_BLDY = 0;
}

/* The picture `step` pictures on from `index` (`forward`) or back,
   wrapping round. */
static uint32_t moved(uint32_t index, uint32_t count, uint32_t forward, uint32_t step) {
    while (step >= count) step -= count;
    if (!forward) step = step ? count - step : 0;
    index += step;
    return index >= count ? index - count : index;
}

/* The keys that move `step` pictures on (`forward`) or back. */
static uint32_t keysMoving(uint32_t forward, uint32_t step) {
    if (step == 1) return forward ? KEYS_NEXT : KEYS_PREVIOUS;
    return forward ? KEY_JUMP_ON : KEY_JUMP_BACK;
}

/* The move the keys ask for: a single step before a jump, on before back;
   false for none. */
static int moveOf(uint32_t keys, uint32_t* forward, uint32_t* step) {
    static const uint32_t order[] = {KEYS_NEXT, KEYS_PREVIOUS, KEY_JUMP_ON, KEY_JUMP_BACK};
    for (uint32_t i = 0; i < 4; ++i) {
        if (keys & order[i]) {
            *forward = (i & 1) == 0;
            *step = i < 2 ? 1 : JUMP;
            return 1;
        }
    }
    return 0;
}

/* What the viewer does while no key is down, one step a call: decodes
   the picture the next move like the last one wants, else the one the
   opposite move wants, else copies the picture on screen into a buffer;
   false when all three are held (or cannot be). A key that wants something
   else stops a decode, to be acted on at once. */
static int prepareAhead(uint32_t index, uint32_t forward, uint32_t step, uint32_t count) {
    uint32_t next = moved(index, count, forward, step);
    uint32_t back = moved(index, count, !forward, step);
    uint32_t acting = KEYS_MOVE | KEY_START | KEY_SELECT;
    if (!holding(next)) {
        keys.stopKeys = acting & ~keysMoving(forward, step);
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

/* The place (picture and slideshow) as it was when last seen, since when
   it has not changed, and as the SRAM holds it. */
static struct {
    SavedPlace now, saved;
    uint32_t since, tableChecksum;
} place;

/* Writes the place to SRAM once it has stayed for a second, not at every
   key repeat, and only when the SRAM holds another. */
static void savePlaceWhenSettled(uint32_t index) {
    if (index != place.now.index || status.slideshow != place.now.slideshow) {
        place.now.index = index;
        place.now.slideshow = status.slideshow;
        place.since = keys.frames;
    } else if (keys.frames - place.since >= SAVE_AFTER_FRAMES &&
               (place.now.index != place.saved.index ||
                place.now.slideshow != place.saved.slideshow)) {
        savedPlaceWrite(SAVED_PLACE_SRAM, place.tableChecksum, &place.now);
        place.saved = place.now;
    }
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

    /* Where the cartridge was left, if the SRAM holds a place of its own. */
    uint32_t index = 0, forward = 1, step = 1;
    place.tableChecksum = savedPlaceTableChecksum((const uint8_t*)TABLE_ADDRESS);
    if (savedPlaceRead(SAVED_PLACE_SRAM, place.tableChecksum, count, &place.saved)) {
        index = place.saved.index;
        status.slideshow = place.saved.slideshow;
    } else {
        place.saved.index = NO_PICTURE;
    }
    place.now = place.saved;
    BACK->pixels = backBuffer;
    SPARE->pixels = jpegSpareScreen;
    HEAD->pixels = jpegHeadScreen;
    BACK->held.index = SPARE->held.index = HEAD->held.index = onScreen.index = NO_PICTURE;
    showPicture(index, moved(index, count, forward, step), count, cycleClock());
    status.magic = VIEWER_STATUS_MAGIC;

    uint32_t repeatTimer = 0, slideTimer = 0, lastFrame = keys.frames;
    for (;;) {
        savePlaceWhenSettled(index);
        /* Nothing to do until a key goes down but the work ahead. */
        if (!keys.pressed && prepareAhead(index, forward, step, count)) continue;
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

        /* The keys whose move is wanted now: those just pressed, or the
           held ones when they repeat; L and R together go to the first
           picture, once. */
        uint32_t wanted = pressed & KEYS_MOVE, repeated = 0;
        const uint32_t toFirst = (held & KEYS_FIRST) == KEYS_FIRST && (pressed & KEYS_FIRST);
        if (toFirst) {
            wanted = 0;
            repeatTimer = 0;
        } else if (held & KEYS_MOVE) {
            if (wanted) {
                repeatTimer = REPEAT_DELAY;
            } else if (repeatTimer > elapsed) {
                repeatTimer -= elapsed;
            } else if (repeatTimer) {
                repeatTimer = REPEAT_EVERY;
                wanted = held & KEYS_MOVE;
                repeated = 1;
            }
        }
        const uint32_t start = (wanted && !repeated) || toFirst ? pressCycles : now;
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
        uint32_t target;
        if (toFirst) {
            status.slideshow = 0;
            forward = step = 1;
            target = 0;
        } else if (moveOf(wanted, &forward, &step)) {
            status.slideshow = 0;
            /* While a jump repeats, the line says where it has got to. */
            if (repeated && step == JUMP) status.overlay = OVERLAY_FRAMES;
            target = moved(index, count, forward, step);
        } else if (status.slideshow && slideTimer >= SLIDESHOW_FRAMES) {
            slideTimer = 0;
            forward = step = 1;
            index = moved(index, count, forward, step);
            fadeToPicture(index, moved(index, count, forward, step), count, now);
            continue;
        } else {
            continue;
        }
        index = target;
        showPicture(index, moved(index, count, forward, step), count, start);
    }
}
