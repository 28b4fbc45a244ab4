@ The 4:2:0 colour conversion loop in ARM assembly, in IWRAM: one chroma
@ sample for each 2 x 2 pixels, the offsets from the chroma tables and the
@ clamp to 5 bits from a table, as jpeg_color_arm.c does in C. The clamp
@ table's address plus each offset is formed once a chroma sample, so a
@ pixel costs three loads and two ORs; two pixels go out as one word.
    .syntax unified
    .arm
    .section .iwram.text, "ax", %progbits

@ One pixel of luma \lum into \out (may be \lum): r8, r9 and r10 hold the
@ clamp table moved by the red, green and blue offsets.
.macro PIXEL lum, out
    ldrb r12, [r8, \lum]
    ldrb lr, [r9, \lum]
    orr r12, r12, lr, lsl #5
    ldrb lr, [r10, \lum]
    orr \out, r12, lr, lsl #10
.endm

@ Two pixels from the luma pair at [r0, #\at] into the word at [r2, #\to].
.macro PAIR at, to
    ldrh r11, [r0, #\at]
    and r6, r11, #255
    PIXEL r6, r7
    mov r6, r11, lsr #8
    PIXEL r6, r6
    orr r7, r7, r6, lsl #16
    str r7, [r2, #\to]
.endm

@ The next chroma sample at [r1] (Cr 256 bytes on), r1 moved past it:
@ r8, r9 and r10 become the clamp table (r4) moved by the red, green and
@ blue offsets from the tables at r5, where each value's two entries are
@ side by side (green of Cb and blue's place, 2 KiB on red's place and
@ green of Cr; the places are the clamp table moved already).
.macro CHROMA
    ldrb r6, [r1]               @ Cb
    ldrb r7, [r1, #256]         @ Cr
    add r1, r1, #1
    add r6, r5, r6, lsl #3
    ldmia r6, {r9, r10}         @ green of Cb, blue's place
    add r7, r5, r7, lsl #3
    add r7, r7, #2048
    ldmia r7, {r8, r12}         @ red's place, green of Cr
    add r9, r9, r12
    add r9, r4, r9, asr #16     @ clamp + green offset
.endm

@ As PIXEL, with the luma in \lum shifted right by \shift (8, 16 or 24)
@ inside the address, so a byte of a loaded word needs no extraction.
.macro PIXELS lum, shift, out
    ldrb r12, [r8, \lum, lsr #\shift]
    ldrb lr, [r9, \lum, lsr #\shift]
    orr r12, r12, lr, lsl #5
    ldrb lr, [r10, \lum, lsr #\shift]
    orr \out, r12, lr, lsl #10
.endm

@ The first two luma bytes of the word in r11 into the word at [r2, #\to].
.macro LOW_PAIR to
    and r6, r11, #255
    PIXEL r6, r7
    and r6, r11, #0xFF00
    PIXELS r6, 8, r6
    orr r7, r7, r6, lsl #16
    str r7, [r2, #\to]
.endm

@ The last two luma bytes of the word in r11 into the word at [r2, #\to].
.macro HIGH_PAIR to
    and r6, r11, #0xFF0000
    PIXELS r6, 16, r7
    PIXELS r11, 24, r6
    orr r7, r7, r6, lsl #16
    str r7, [r2, #\to]
.endm

@ Four pixels of two rows from the luma words at [r0] and [r0, #16] (two
@ chroma samples on from [r1]) into the screen at [r2]; r0 and r2 moved on.
.macro QUAD
    CHROMA
    ldr r11, [r0]
    LOW_PAIR 0
    ldr r11, [r0, #16]
    LOW_PAIR 480
    CHROMA
    HIGH_PAIR 484
    ldr r11, [r0]
    HIGH_PAIR 4
    add r0, r0, #4
    add r2, r2, #8
.endm

@ void jpegColor420Rows(const uint8_t* lum, const uint8_t* chroma, uint16_t* dst,
@                       uint32_t pairs, uint32_t rowPairs, const int32_t* tables,
@                       const uint8_t* clamp)
@ lum: luma rows 16 bytes apart, at an even address; chroma: Cb rows 8
@ bytes apart, Cr 256 bytes after Cb; dst: screen rows 240 pixels apart, at
@ a multiple of 4; pairs: pixel pairs a row (at least 1); rowPairs: row
@ pairs (at least 1); tables: green of each Cb and blue's place, then red's
@ place and green of each Cr, 512 words each (jpeg_color_arm.c); clamp: the
@ 5-bit table at its entry for 0.
    .global jpegColor420Rows
    .type jpegColor420Rows, %function
jpegColor420Rows:
    push {r4-r11, lr}
    ldr r4, [sp, #44]           @ clamp
    ldr r5, [sp, #40]           @ tables
    ldr r6, [sp, #36]           @ rowPairs
    push {r0, r1, r2, r3, r6}   @ [sp] lum, chroma, dst, pairs, rows left
1:
    ldr r0, [sp]
    ldr r1, [sp, #4]
    ldr r2, [sp, #8]
    ldr r3, [sp, #12]
2:
    CHROMA
    PAIR 0, 0
    PAIR 16, 480
    add r0, r0, #2
    add r2, r2, #4
    subs r3, r3, #1
    bne 2b
    @ next row pair: luma 32 bytes on, chroma 8, screen 2 rows
    ldr r0, [sp]
    add r0, r0, #32
    str r0, [sp]
    ldr r1, [sp, #4]
    add r1, r1, #8
    str r1, [sp, #4]
    ldr r2, [sp, #8]
    add r2, r2, #960
    str r2, [sp, #8]
    ldr r6, [sp, #16]
    subs r6, r6, #1
    str r6, [sp, #16]
    bne 1b
    add sp, sp, #20
    pop {r4-r11, lr}
    bx lr

@ void jpegColor420Quads(const uint8_t* lum, const uint8_t* chroma, uint16_t* dst,
@                        uint32_t quads, uint32_t rowPairs, const int32_t* tables,
@                        const uint8_t* clamp)
@ As jpegColor420Rows, four pixels of two rows at a time (quads: groups of
@ four pixels a row, at least 1), with lum at a multiple of 4: the luma is
@ read a word at a time.
    .global jpegColor420Quads
    .type jpegColor420Quads, %function
jpegColor420Quads:
    push {r4-r11, lr}
    ldr r4, [sp, #44]           @ clamp
    ldr r5, [sp, #40]           @ tables
    ldr r6, [sp, #36]           @ rowPairs
    push {r0, r1, r2, r3, r6}   @ [sp] lum, chroma, dst, quads, rows left
2:
    QUAD
    subs r3, r3, #1
    bne 2b
    @ the next row pair: back by the row's quads and on by two rows
    ldr r3, [sp, #12]
    sub r0, r0, r3, lsl #2
    add r0, r0, #32
    sub r1, r1, r3, lsl #1
    add r1, r1, #8
    sub r2, r2, r3, lsl #3
    add r2, r2, #960
    ldr r6, [sp, #16]
    subs r6, r6, #1
    str r6, [sp, #16]
    bne 2b
    add sp, sp, #20
    pop {r4-r11, lr}
    bx lr

@ The chroma sample \at bytes on from [r1] (Cr 256 bytes on), as CHROMA
@ with r1 left where it is.
.macro CHROMA_AT at
    ldrb r6, [r1, #\at]          @ Cb
    ldrb r7, [r1, #(\at + 256)]  @ Cr
    add r6, r5, r6, lsl #3
    ldmia r6, {r9, r10}
    add r7, r5, r7, lsl #3
    add r7, r7, #2048
    ldmia r7, {r8, r12}
    add r9, r9, r12
    add r9, r4, r9, asr #16
.endm

@ As LOW_PAIR and HIGH_PAIR, from the luma word in \word.
.macro LOW_PAIR_OF word, to
    and r6, \word, #255
    PIXEL r6, r7
    and r6, \word, #0xFF00
    PIXELS r6, 8, r6
    orr r7, r7, r6, lsl #16
    str r7, [r2, #\to]
.endm

.macro HIGH_PAIR_OF word, to
    and r6, \word, #0xFF0000
    PIXELS r6, 16, r7
    PIXELS \word, 24, r6
    orr r7, r7, r6, lsl #16
    str r7, [r2, #\to]
.endm

@ Quad \n (0 to 3) of the row pair at r0 (luma), r1 (chroma) and r2
@ (screen): both rows' luma words stay in r3 and r11 for the whole quad.
.macro QUAD_AT n
    CHROMA_AT (2 * \n)
    ldr r3, [r0, #(4 * \n)]
    ldr r11, [r0, #(4 * \n + 16)]
    LOW_PAIR_OF r3, (8 * \n)
    LOW_PAIR_OF r11, (8 * \n + 480)
    CHROMA_AT (2 * \n + 1)
    HIGH_PAIR_OF r11, (8 * \n + 484)
    HIGH_PAIR_OF r3, (8 * \n + 4)
.endm

@ void jpegColor420Mcu(const uint8_t* lum, const uint8_t* chroma, uint16_t* dst,
@                      const int32_t* tables, const uint8_t* clamp)
@ As jpegColor420Quads for a whole 16 x 16 MCU, a row pair (four quads) at
@ a time with every offset fixed. lum must be at a multiple of 256: its
@ 256 bytes end at the next one, which ends the loop without a counter.
    .global jpegColor420Mcu
    .type jpegColor420Mcu, %function
jpegColor420Mcu:
    push {r4-r11, lr}
    ldr r4, [sp, #36]           @ clamp
    mov r5, r3                  @ tables
2:
    QUAD_AT 0
    QUAD_AT 1
    QUAD_AT 2
    QUAD_AT 3
    add r0, r0, #32
    add r1, r1, #8
    add r2, r2, #960
    tst r0, #255
    bne 2b
    pop {r4-r11, lr}
    bx lr
