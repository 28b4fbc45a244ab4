@ Start-up code: the cartridge header, stacks, .iwram and .data expanded from
@ ROM, zeroed .bss, then main(). Also the interrupt handler the BIOS calls.
    .syntax unified
    .include "asm_function.inc"

FUNCTION _start, .header
    b reset
    @ Logo area: left zero, emulators do not check it (README.md, "On real hardware").
    .fill 156, 1, 0
    .ascii "PICARTA"            @ title, 12 bytes
    .fill 5, 1, 0
    .ascii "PCTA"               @ game code
    .ascii "PK"                 @ maker code
    .byte 0x96                  @ fixed value
    .byte 0                     @ main unit code
    .byte 0                     @ device type
    .fill 7, 1, 0               @ reserved
    .byte 0                     @ software version
    .byte 0                     @ complement check, written by the build
    .byte 0, 0                  @ reserved

reset:
    mov r0, #0x12               @ IRQ mode
    msr cpsr_c, r0
    ldr sp, =__sp_irq
    mov r0, #0x1F               @ system mode for the program
    msr cpsr_c, r0
    ldr sp, =__sp_usr

    @ .iwram and .data follow the ROM part compressed (LZ77, written by
    @ finish_main_bin); the BIOS expands them into IWRAM.
    ldr r0, =__iwram_lma
    ldr r1, =__iwram_start
    swi 0x110000                @ LZ77UnCompReadNormalWrite8bit
    ldr r0, =__bss_start
    ldr r1, =__bss_end
    bl zero_words
    ldr r0, =__ewram_bss_start
    ldr r1, =__ewram_bss_end
    bl zero_words

    ldr r0, =main
    mov lr, pc
    bx r0
hang:
    b hang
END_FUNCTION _start

@ r0 = start, r1 = end (word aligned)
HELPER zero_words
    mov r2, #0
1:  cmp r0, r1
    strlo r2, [r0], #4
    blo 1b
    bx lr
END_FUNCTION zero_words

@ Acknowledges every pending interrupt, both in hardware and in the flags word
@ that the BIOS's VBlankIntrWait looks at, then reads the keys (the only
@ interrupt enabled is vertical blank). The BIOS has saved r0-r3 and r12.
FUNCTION irq_handler, .header
    mov r0, #0x04000000
    add r0, r0, #0x200
    ldr r1, [r0]                @ IE in the low half, IF in the high half
    and r1, r1, r1, lsr #16
    strh r1, [r0, #2]
    ldr r2, =0x03007FF8
    ldrh r3, [r2]
    orr r3, r3, r1
    strh r3, [r2]
    push {lr}
    ldr r0, =viewerVBlank
    mov lr, pc
    bx r0
    pop {lr}
    bx lr
END_FUNCTION irq_handler
    .pool                       @ the literals of the functions above

@ The save type's ID string, by which emulators and flash cartridges give
@ the cartridge its 32 KiB of battery-backed SRAM (saved_place.c). Word
@ aligned, as the tools that look for it expect.
    .balign 4
    .ascii "SRAM_V113"
    .balign 4
