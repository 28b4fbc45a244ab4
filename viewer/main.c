#include "gba.h"

int main(void) {
    REG_WAITCNT = WAITCNT_FAST_ROM;
    REG_DISPCNT = DISPCNT_MODE3 | DISPCNT_BG2;
    for (int i = 0; i < 240 * 160; ++i) VRAM[i] = 0x7C00;
    for (;;) {
    }
}
