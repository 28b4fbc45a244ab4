@ The 4:2:0 colour conversion loops in ARM assembly, in IWRAM: one chroma
@ sample for each 2 x 2 pixels, the same pixels as jpeg_color_arm.c gives
@ in C. A pixel's red, blue and green are worked out side by side in one
@ register, in fields of ten bits at bits 0, 10 and 20: a chroma sample's
@ offsets are two table entries added, and three additions add the luma
@ to all three fields. While every field stays within [0, 255]
@ (the usual case: nothing in the two top bits of a field, or above the
@ last), one mask and two shifts gather the top five bits of each; a pair
@ with a field outside is clamped out of line first. Two pixels go out as
@ one word.
    .syntax unified
    .arm
    .section .iwram.text, "ax", %progbits

@ Registers in all three loops: r0 luma, r1 chroma, r2 screen, r3 the
@ chroma tables, r4 GUARD, r5 FIVES, r6 0x7FFF, r8 the chroma sample's
@ offsets, r12 and r7 a pair's fields, r11 and lr scratch.
GUARD = 0xF00C0300  @ bits that are set when a field left [0, 255]
FIVES = 0x0F83E0F8  @ the top five bits of the three fields

.macro CONSTANTS
    ldr r4, =GUARD
    ldr r5, =FIVES
    ldr r6, =0x7FFF
.endm

@ The offsets of the chroma sample \at bytes on from [r1] (Cr 256 bytes on)
@ into r8: an entry of Cb's table and one of Cr's, 1 KiB on (or at \cr).
.macro CHROMA_AT at, cr=
    ldrb r11, [r1, #\at]             @ Cb
    ldrb r12, [r1, #(\at + 256)]     @ Cr
    ldr r11, [r3, r11, lsl #2]
.ifb \cr
    add r12, r12, #256
    ldr r12, [r3, r12, lsl #2]
.else
    ldr r12, [\cr, r12, lsl #2]
.endif
    add r8, r11, r12
.endm

@ Byte \byte of the luma word \word added to each field of r8, into \out.
.macro LUMA word, byte, out
.if \byte == 0
    and r11, \word, #255
    add \out, r8, r11
    add \out, \out, r11, lsl #10
    add \out, \out, r11, lsl #20
.elseif \byte == 1
    and r11, \word, #0xFF00
    add \out, r8, r11, lsr #8
    add \out, \out, r11, lsl #2
    add \out, \out, r11, lsl #12
.elseif \byte == 2
    and r11, \word, #0xFF0000
    add \out, r8, r11, lsr #16
    add \out, \out, r11, lsr #6
    add \out, \out, r11, lsl #4
.else
    mov r11, \word, lsr #24
    add \out, r8, r11
    add \out, \out, r11, lsl #10
    add \out, \out, r11, lsl #20
.endif
.endm

@ The pixels of luma bytes \first and \first + 1 of \word into the word at
@ [r2, #\to]. After the mask, shifting right by 15 puts green next to red
@ and blue; the bits it also brings below red go in the final shift.
.macro PAIR word, first, to
    LUMA \word, \first, r12
    LUMA \word, (\first + 1), r7
    tst r12, r4
    tsteq r7, r4
    blne clampPair
    and r12, r12, r5
    orr r12, r12, r12, lsr #15
    and r12, r6, r12, lsr #3
    and r7, r7, r5
    orr r7, r7, r7, lsr #15
    mov r7, r7, lsr #3
    orr r12, r12, r7, lsl #16
    str r12, [r2, #\to]
.endm

@ Each field of \fields clamped to [0, 255], r1 holding bit 8 of each
@ field. With 256 added to each, no field borrows from the next any more;
@ then bit 9 marks a field over 255, and once those are full, a clear bit 8
@ one below 0. Bits 8 and 9 are left as they come out: the pixel's mask
@ leaves them.
.macro CLAMP_FIELDS fields
    add \fields, \fields, r1
    and r11, \fields, r1, lsl #1
    sub r11, r11, r11, lsr #9
    orr \fields, \fields, r11
    bic r11, r1, \fields
    sub r11, r11, r11, lsr #8
    bic \fields, \fields, r11
.endm

@ Both pixels of a pair, r12 and r7, clamped field by field; everything
@ else but r11 kept. Without the stack, which jpegColor420Mcu uses as a
@ register.
clampPair:
    str r1, 1f
    ldr r1, =0x10040100
    CLAMP_FIELDS r12
    CLAMP_FIELDS r7
    ldr r1, 1f
    bx lr
1:
    .word 0                          @ r1 while the clamp runs

@ The frame of jpegColor420Rows and jpegColor420Quads: the groups a row
@ (pairs or quads) and the row pairs left at [sp], the loop over a row at 2,
@ over the row pairs at 1; r10 counts the groups left in the row.
.macro ROW_PAIRS_START
    push {r4-r11, lr}
    ldr r4, [sp, #36]                @ rowPairs
    push {r3, r4}                    @ [sp] groups a row, rows left
    ldr r3, [sp, #48]                @ tables
    CONSTANTS
1:
    ldr r10, [sp]
2:
.endm

@ The end of a group: on to the next one, else to the next row pair, back
@ by the row's groups (1 << \unit luma bytes each) and on by two rows, else
@ the return.
.macro ROW_PAIRS_END unit
    subs r10, r10, #1
    bne 2b
    ldr r10, [sp]
    sub r0, r0, r10, lsl #\unit
    add r0, r0, #32
    sub r1, r1, r10, lsl #(\unit - 1)
    add r1, r1, #8
    sub r2, r2, r10, lsl #(\unit + 1)
    add r2, r2, #960
    ldr r9, [sp, #4]
    subs r9, r9, #1
    str r9, [sp, #4]
    bne 1b
    add sp, sp, #8
    pop {r4-r11, lr}
    bx lr
.endm

@ void jpegColor420Rows(const uint8_t* lum, const uint8_t* chroma, uint16_t* dst,
@                       uint32_t pairs, uint32_t rowPairs, const int32_t* tables)
@ lum: luma rows 16 bytes apart, at an even address; chroma: Cb rows 8
@ bytes apart, Cr 256 bytes after Cb; dst: screen rows 240 pixels apart, at
@ a multiple of 4; pairs: pixel pairs a row (at least 1); rowPairs: row
@ pairs (at least 1); tables: jpegChromaTables (jpeg_color_arm.c).
    .global jpegColor420Rows
    .type jpegColor420Rows, %function
jpegColor420Rows:
    ROW_PAIRS_START
    CHROMA_AT 0
    ldrh r9, [r0]
    PAIR r9, 0, 0
    ldrh r9, [r0, #16]
    PAIR r9, 0, 480
    add r0, r0, #2
    add r1, r1, #1
    add r2, r2, #4
    ROW_PAIRS_END 1

@ void jpegColor420Quads(const uint8_t* lum, const uint8_t* chroma, uint16_t* dst,
@                        uint32_t quads, uint32_t rowPairs, const int32_t* tables)
@ As jpegColor420Rows, four pixels of two rows at a time (quads: groups of
@ four pixels a row, at least 1), with lum at a multiple of 4: the luma is
@ read a word at a time.
    .global jpegColor420Quads
    .type jpegColor420Quads, %function
jpegColor420Quads:
    ROW_PAIRS_START
    CHROMA_AT 0
    ldr r9, [r0]
    PAIR r9, 0, 0
    ldr r9, [r0, #16]
    PAIR r9, 0, 480
    CHROMA_AT 1
    PAIR r9, 2, 484
    ldr r9, [r0]
    PAIR r9, 2, 4
    add r0, r0, #4
    add r1, r1, #2
    add r2, r2, #8
    ROW_PAIRS_END 2

@ Quad \n (0 to 3) of the row pair at r0 (luma), r1 (chroma) and r2
@ (screen): both rows' luma words stay in r9 and r10 for the whole quad;
@ Cr's table at sp.
.macro QUAD_AT n
    CHROMA_AT (2 * \n), sp
    ldr r9, [r0, #(4 * \n)]
    ldr r10, [r0, #(4 * \n + 16)]
    PAIR r9, 0, (8 * \n)
    PAIR r10, 0, (8 * \n + 480)
    CHROMA_AT (2 * \n + 1), sp
    PAIR r10, 2, (8 * \n + 484)
    PAIR r9, 2, (8 * \n + 4)
.endm

@ void jpegColor420Mcu(const uint8_t* lum, const uint8_t* chroma, uint16_t* dst,
@                      const int32_t* tables)
@ As jpegColor420Quads for a whole 16 x 16 MCU, a row pair (four quads) at
@ a time with every offset fixed. lum must be at a multiple of 256: its
@ 256 bytes end at the next one, which ends the loop without a counter.
@ The stack pointer holds Cr's table meanwhile: nothing in the loop uses
@ the stack, and interrupts have their own.
    .global jpegColor420Mcu
    .type jpegColor420Mcu, %function
jpegColor420Mcu:
    push {r4-r11, lr}
    str sp, mcuStack
    add sp, r3, #1024
    CONSTANTS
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
    ldr sp, mcuStack
    pop {r4-r11, lr}
    bx lr
mcuStack:
    .word 0
    .ltorg
