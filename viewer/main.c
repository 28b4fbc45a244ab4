/* The viewer: reads the PictureTable, shows picture 0 and pages through the
   pictures with the keys. Each picture is decoded into a buffer in EWRAM
   and copied to the screen in vertical blank, ahead of the display, so a
   half-decoded picture is never seen. */
#include "gba.h"
#include "jpeg.h"
#include "picture_table.h"
#include "text.h"
#include "viewer_port.h"
#include "viewer_status.h"

#define TABLE_ADDRESS (ROM_START + 0x8000u)
#define TABLE_SPACE (ROM_END - TABLE_ADDRESS)

#define KEYS_NEXT (KEY_RIGHT | KEY_R | KEY_A)
#define KEYS_PREVIOUS (KEY_LEFT | KEY_L | KEY_B)
#define REPEAT_DELAY 20 /* frames before a held key repeats */
#define REPEAT_EVERY 6
#define SLIDESHOW_FRAMES 299 /* 5 seconds at 59.73 frames a second */
#define OVERLAY_FRAMES 120   /* 2 seconds */

static uint16_t backBuffer[240 * 160] __attribute__((aligned(4))) EWRAM_BSS;
static volatile ViewerStatus status __attribute__((section(".status")));

extern void irq_handler(void);

static void startHardware(void) {
    REG_WAITCNT = WAITCNT_FAST_ROM;
    REG_DISPCNT = DISPCNT_MODE3 | DISPCNT_BG2;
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

static void waitVBlank(void) {
    __asm__ volatile("swi 0x05" ::: "r0", "r1", "r2", "r3", "memory");
}

/* The last line of vertical blank (lines 160 to 227) at which a copy may
   still start: the DMA copies a row in under 1,000 cycles where the display
   takes 1,232 to show one, so a copy started before the display's first
   row stays ahead of it all the way down; two lines are kept spare. */
#define LAST_COPY_LINE 225

/* Copies rows [top, top + rows) of the back buffer to the screen, at once
   when vertical blank has begun and still has lines to go, else from the
   start of the next: either way the copy stays ahead of the display, and
   the picture waits for no more than it must. */
static void present(int top, int rows) {
    uint32_t line = REG_VCOUNT;
    if (line < 160 || line > LAST_COPY_LINE) waitVBlank();
    REG_DMA3SAD = (uint32_t)(backBuffer + top * 240);
    REG_DMA3DAD = (uint32_t)(VRAM + top * 240);
    REG_DMA3CNT = DMA_ENABLE | DMA_32BIT | (uint32_t)(rows * 120);
}

static char* append(char* out, const char* text) {
    while (*text) *out++ = *text++;
    *out = 0;
    return out;
}

static uint32_t pictureCountInRom(void) {
    return pictureCount((const uint8_t*)TABLE_ADDRESS, TABLE_SPACE);
}

static void drawOverlay(uint32_t index, uint32_t count) {
    char line[24];
    char* p = textNumber(line, index + 1);
    p = append(p, " / ");
    textNumber(p, count);
    int top, rows;
    textOverlay(VRAM, line, &top, &rows);
}

static void restoreOverlay(void) {
    present(160 - 17, 17);
}

static void showPicture(uint32_t index, uint32_t count, uint32_t startCycles) {
    const uint8_t* data;
    uint32_t size;
    pictureStream((const uint8_t*)TABLE_ADDRESS, TABLE_SPACE, count, index, &data, &size);
    uint32_t decodeStart = cycleClock();
    JpegResult result = jpegDecode(data, size, backBuffer, 0);
    status.decodeCycles = cycleClock() - decodeStart;
    if (result != JPEG_OK) {
        char message[80];
        char* p = append(message, "Picture ");
        p = textNumber(p, index + 1);
        p = append(p, ": ");
        append(p, jpegResultText(result));
        textShowMessage(backBuffer, message);
    }
    present(0, 160);
    if (status.overlay) drawOverlay(index, count);
    status.cycles = cycleClock() - startCycles;
    status.index = index;
    status.result = result;
    status.shown = status.shown + 1;
}

int main(void) {
    startHardware();
    status.polls = status.shown = status.index = status.cycles = 0;
    status.slideshow = status.overlay = 0;
    uint32_t count = pictureCountInRom();
    status.count = count;
    if (count == 0) {
        textShowMessage(backBuffer, "No pictures");
        present(0, 160);
        status.result = VIEWER_NO_PICTURES;
        status.shown = 1;
        status.magic = VIEWER_STATUS_MAGIC;
        for (;;) {
            waitVBlank();
            status.polls = status.polls + 1;
        }
    }

    uint32_t index = 0;
    showPicture(index, count, cycleClock());
    status.magic = VIEWER_STATUS_MAGIC;

    uint32_t previousKeys = KEY_ALL; /* keys held at start count only once released */
    uint32_t repeatTimer = 0, slideTimer = 0;
    for (;;) {
        waitVBlank();
        uint32_t now = cycleClock();
        status.polls = status.polls + 1;
        uint32_t held = ~(uint32_t)REG_KEYINPUT & KEY_ALL;
        uint32_t pressed = held & ~previousKeys;
        previousKeys = held;

        uint32_t navigation = pressed & (KEYS_NEXT | KEYS_PREVIOUS);
        if (held & (KEYS_NEXT | KEYS_PREVIOUS)) {
            if (navigation) {
                repeatTimer = REPEAT_DELAY;
            } else if (--repeatTimer == 0) {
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
            status.overlay = status.overlay - 1;
            if (status.overlay == 0) restoreOverlay();
        }

        if (navigation) {
            status.slideshow = 0;
            index = (navigation & KEYS_NEXT) ? (index + 1 == count ? 0 : index + 1)
                                             : (index == 0 ? count - 1 : index - 1);
            showPicture(index, count, now);
        } else if (status.slideshow && ++slideTimer >= SLIDESHOW_FRAMES) {
            slideTimer = 0;
            index = index + 1 == count ? 0 : index + 1;
            showPicture(index, count, now);
        }
    }
}
