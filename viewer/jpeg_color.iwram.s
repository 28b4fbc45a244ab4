@ The whole-MCU 4:2:0 colour conversion in ARM assembly, in IWRAM: one
@ chroma sample for each 2 x 2 pixels, the same pixels as jpeg_color.iwram.c
@ gives in C, its ordered dither included. A pixel's red, blue and green
@ are worked out side by side in one register, in fields of ten bits at
@ bits 0, 10 and 20: a chroma sample's offsets are two table entries added,
@ and three additions add the luma, its dither added first, to all three
@ fields. While every field stays within [0, 255] (the usual case: nothing
@ in the two top bits of a field, or above the last), one mask and two
@ shifts gather the top five bits of each; a pair with a field outside is
@ clamped out of line first. Two pixels go out as one word.
    .syntax unified
    .include "asm_function.inc"

@ Registers: r0 luma, r1 chroma, r2 screen, r3 the chroma tables (Cr's in
@ sp), r4 GUARD, r5 FIVES, r6 0x7FFF, r8 the chroma sample's offsets, r9
@ and r10 luma words, r12 and r7 a pair's fields, r11 and lr scratch.
GUARD = 0xF00C0300  @ bits that are set when a field left [0, 255]
FIVES = 0x0F83E0F8  @ the top five bits of the three fields

.macro CONSTANTS
    ldr r4, =GUARD
    ldr r5, =FIVES
    ldr r6, =0x7FFF
.endm

@ The offsets of the chroma sample \at bytes on from [r1] (Cr 256 bytes on)
@ into r8: an entry of Cb's table and one of Cr's, at sp.
.macro CHROMA_AT at
    ldrb r11, [r1, #\at]             @ Cb
    ldrb r12, [r1, #(\at + 256)]     @ Cr
    ldr r11, [r3, r11, lsl #2]
    ldr r12, [sp, r12, lsl #2]
    add r8, r11, r12
.endm

@ Byte \byte of the luma word \word, the dither \dither (0 to 7) added,
@ added to each field of r8, into \out.
.macro LUMA word, byte, out, dither
.if \byte == 0
    and r11, \word, #255
    .if \dither
    add r11, r11, #\dither
    .endif
    add \out, r8, r11
    add \out, \out, r11, lsl #10
    add \out, \out, r11, lsl #20
.elseif \byte == 1
    and r11, \word, #0xFF00
    .if \dither
    add r11, r11, #(\dither << 8)
    .endif
    add \out, r8, r11, lsr #8
    add \out, \out, r11, lsl #2
    add \out, \out, r11, lsl #12
.elseif \byte == 2
    and r11, \word, #0xFF0000
    .if \dither
    add r11, r11, #(\dither << 16)
    .endif
    add \out, r8, r11, lsr #16
    add \out, \out, r11, lsr #6
    add \out, \out, r11, lsl #4
.else
    mov r11, \word, lsr #24
    .if \dither
    add r11, r11, #\dither
    .endif
    add \out, r8, r11
    add \out, \out, r11, lsl #10
    add \out, \out, r11, lsl #20
.endif
.endm

@ The pixels of luma bytes \first and \first + 1 of \word, with the dithers
@ \d0 and \d1, into the word at [r2, #\to]. After the mask, shifting right
@ by 15 puts green next to red and blue; the bits it also brings below red
@ go in the final shift.
.macro PAIR word, first, to, d0, d1
    LUMA \word, \first, r12, \d0
    LUMA \word, (\first + 1), r7, \d1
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
HELPER clampPair, .iwram.text.jpegColor420Mcu
    str r1, 1f
    ldr r1, =0x10040100
    CLAMP_FIELDS r12
    CLAMP_FIELDS r7
    ldr r1, 1f
    bx lr
1:
    .word 0                          @ r1 while the clamp runs
END_FUNCTION clampPair

@ Quad \n (0 or 1) of row pair \pair (0 or 1) of the four rows at r0
@ (luma), r1 (chroma) and r2 (screen): both rows' luma words stay in r9 and
@ r10 for the whole quad. \a0 to \a3 and \b0 to \b3 are the dither of the
@ upper row's four pixels and of the lower row's: fieldDither of
@ jpeg_color.iwram.c.
.macro QUAD_AT n, pair, a0, a1, a2, a3, b0, b1, b2, b3
    CHROMA_AT (2 * \n + 8 * \pair)
    ldr r9, [r0, #(4 * \n + 32 * \pair)]
    ldr r10, [r0, #(4 * \n + 32 * \pair + 16)]
    PAIR r9, 0, (8 * \n + 960 * \pair), \a0, \a1
    PAIR r10, 0, (8 * \n + 960 * \pair + 480), \b0, \b1
    CHROMA_AT (2 * \n + 1 + 8 * \pair)
    PAIR r10, 2, (8 * \n + 960 * \pair + 484), \b2, \b3
    PAIR r9, 2, (8 * \n + 960 * \pair + 4), \a2, \a3
.endm

@ void jpegColor420Mcu(const uint8_t* lum, const uint8_t* chroma, uint16_t* dst,
@                      const int32_t* tables)
@ A whole 16 x 16 MCU: lum, its luma rows 16 bytes apart, at a multiple of
@ 256 (its 256 bytes end at the next one, which ends the loop without a
@ counter); chroma, Cb rows 8 bytes apart, Cr 256 bytes after Cb; dst,
@ screen rows 240 pixels apart, at a multiple of 4; tables,
@ jpegChromaTables (jpeg_color.iwram.c). Eight pixels of four rows a turn,
@ so that each pixel's place in the dither's 4 x 4 pattern is fixed in the
@ code: the left half, then the right, then four rows down. The stack
@ pointer holds Cr's table meanwhile: nothing in the loop uses the stack,
@ and interrupts have their own.
FUNCTION jpegColor420Mcu
    push {r4-r11, lr}
    str sp, mcuStack
    add sp, r3, #1024
    CONSTANTS
2:
    QUAD_AT 0, 0, 0, 4, 1, 5, 6, 2, 7, 3
    QUAD_AT 1, 0, 0, 4, 1, 5, 6, 2, 7, 3
    QUAD_AT 0, 1, 2, 6, 1, 5, 7, 4, 7, 3
    QUAD_AT 1, 1, 2, 6, 1, 5, 7, 4, 7, 3
    tst r0, #8
    addeq r0, r0, #8
    addeq r1, r1, #4
    addeq r2, r2, #16
    beq 2b
    add r0, r0, #56
    add r1, r1, #12
    add r2, r2, #1904                @ four rows down, the half's 8 pixels back
    tst r0, #255
    bne 2b
    ldr sp, mcuStack
    pop {r4-r11, lr}
    bx lr
mcuStack:
    .word 0
    .ltorg
END_FUNCTION jpegColor420Mcu
