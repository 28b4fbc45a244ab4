#ifndef PICARTA_VIEWER_GBA_H
#define PICARTA_VIEWER_GBA_H
/* The few GBA hardware registers and memory areas the viewer touches. */

#include <stdint.h>

#define REG16(address) (*(volatile uint16_t*)(address))
#define REG32(address) (*(volatile uint32_t*)(address))

#define REG_DISPCNT REG16(0x04000000)
#define REG_DISPSTAT REG16(0x04000004)
#define REG_VCOUNT REG16(0x04000006)
#define REG_BLDCNT REG16(0x04000050)
#define REG_BLDY REG16(0x04000054)
#define REG_TM0CNT_L REG16(0x04000100)
#define REG_TM0CNT_H REG16(0x04000102)
#define REG_TM1CNT_L REG16(0x04000104)
#define REG_TM1CNT_H REG16(0x04000106)
#define REG_KEYINPUT REG16(0x04000130)
#define REG_IE REG16(0x04000200)
#define REG_IF REG16(0x04000202)
#define REG_WAITCNT REG16(0x04000204)
#define REG_IME REG16(0x04000208)

#define REG_DMA3SAD REG32(0x040000D4)
#define REG_DMA3DAD REG32(0x040000D8)
#define REG_DMA3CNT REG32(0x040000DC)

/* The BIOS looks here for the interrupt handler and for the flags that
   VBlankIntrWait waits on. */
#define IRQ_HANDLER_SLOT REG32(0x03007FFC)
#define BIOS_IRQ_FLAGS REG16(0x03007FF8)

#define DISPCNT_MODE3 0x0003
#define DISPCNT_BG2 0x0400
#define DISPSTAT_VBLANK_IRQ 0x0008
/* BG2 as the first target of the brightness decrease, whose strength
   REG_BLDY gives from 0 to 16 (black) */
#define BLDCNT_BG2_DARKER 0x00C4
#define BLDY_BLACK 16
#define IRQ_VBLANK 0x0001

#define TIMER_ENABLE 0x0080
#define TIMER_CASCADE 0x0004

#define DMA_ENABLE 0x80000000u
#define DMA_32BIT 0x04000000u
#define DMA_SRC_FIXED 0x01000000u

/* ROM wait states 3/1 with the prefetch buffer on: the stream bytes and the
   Thumb code come from ROM, so this matters for decoding speed. */
#define WAITCNT_FAST_ROM 0x4317

#define KEY_A 0x0001
#define KEY_B 0x0002
#define KEY_SELECT 0x0004
#define KEY_START 0x0008
#define KEY_RIGHT 0x0010
#define KEY_LEFT 0x0020
#define KEY_UP 0x0040
#define KEY_DOWN 0x0080
#define KEY_R 0x0100
#define KEY_L 0x0200
#define KEY_ALL 0x03FF

#define VRAM ((volatile uint16_t*)0x06000000)
#define ROM_START 0x08000000u
#define ROM_END 0x0A000000u /* 32 MiB of cartridge address space */

#endif
