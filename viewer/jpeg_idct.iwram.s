@ The IDCT in ARM assembly, in IWRAM: the same arithmetic and the same short
@ cuts as jpegIdct in host/jpeg_idct.c, the host's twin. The columns
@ go first, then the rows. A row's eight inputs come in with
@ one LDM and stay in registers through the transform; when all eight
@ outputs are in range (the usual case) they are packed into bytes by
@ shifts, and only a row with an output out of range goes through the clamp
@ table.
    .syntax unified
    .include "asm_function.inc"

@ Registers in the row loop: r0 the work row, r1 the output row, r4-r11 the
@ row's values, r2, r3, r12 and lr free.

@ x * 181 into \out from \x (\t a scratch register): the products of the
@ C code by 362 with the >> 8, less one bit, done by shifted additions.
.macro MUL181 out, x, t
    add \t, \x, \x, lsl #1       @ 3x
    rsb \t, \t, \t, lsl #4       @ 45x
    add \out, \x, \t, lsl #2     @ 181x
.endm

@ x * 473 (1.847 << 8) and x * 277 (1.082 << 8) in the same way.
.macro MUL473 out, x, t
    rsb \t, \x, \x, lsl #4       @ 15x
    rsb \t, \x, \t, lsl #2       @ 59x
    add \out, \x, \t, lsl #3     @ 473x
.endm

.macro MUL277 out, x, t
    add \t, \x, \x, lsl #4       @ 17x
    add \t, \x, \t, lsl #2       @ 69x
    add \out, \x, \t, lsl #2     @ 277x
.endm

@ The 8-point transform of inputs i0 to i7 in r4 to r11, up to the last
@ butterflies (IDCT_OUTPUTS); uses r2 to r12.
.macro IDCT_EVEN_ODD8
    @ even part: t10 = i0 + i4, t11 = i0 - i4, t13 = i2 + i6,
    @ t12 = 1.414 (i2 - i6) - t13
    add r2, r4, r8               @ t10
    sub r4, r4, r8               @ t11
    add r8, r6, r10              @ t13
    sub r3, r6, r10
    MUL181 r3, r3, r12
    rsb r3, r8, r3, asr #7       @ t12
    add r6, r2, r8               @ e0
    sub r10, r2, r8              @ e3
    add r2, r4, r3               @ e1
    sub r4, r4, r3               @ e2
    @ odd part
    add r3, r9, r7               @ z13 = i5 + i3
    sub r9, r9, r7               @ z10 = i5 - i3
    add r7, r5, r11              @ z11 = i1 + i7
    sub r5, r5, r11              @ z12 = i1 - i7
    add r11, r7, r3              @ p7 = z11 + z13
    sub r7, r7, r3
    MUL181 r7, r7, r3            @ p11 = r7 >> 7
    add r3, r9, r5               @ z10 + z12
    MUL473 r3, r3, r12
    mov r3, r3, asr #8           @ z5 = 1.847 (z10 + z12)
    MUL277 r5, r5, r12
    rsb r5, r3, r5, asr #8       @ p10 = 1.082 z12 - z5
    rsb r12, r9, r9, lsl #3      @ 7
    rsb r12, r9, r12, lsl #5     @ 223
    rsb r12, r12, r12, lsl #2    @ 669
    sub r9, r3, r12, asr #8      @ p12 = z5 - 2.613 z10
    sub r9, r9, r11              @ p6 = p12 - p7
    rsb r7, r9, r7, asr #7       @ p5 = p11 - p6
    add r5, r5, r7               @ p4 = p10 + p5
.endm

@ The same for inputs i4 to i7 zero: i0 to i3 in r4 to r7.
.macro IDCT_EVEN_ODD4
    @ a row whose inputs 4 to 7 are zero: t10 = t11 = i0, t13 = i2,
    @ z13 = i3, z10 = -i3, z11 = z12 = i1
    MUL181 r3, r6, r12
    rsb r3, r6, r3, asr #7       @ t12
    sub r10, r4, r6              @ e3
    add r6, r4, r6               @ e0
    add r2, r4, r3               @ e1
    sub r4, r4, r3               @ e2
    add r11, r5, r7              @ p7
    sub r9, r5, r7               @ z11 - z13 = z10 + z12
    MUL181 r8, r9, r3            @ p11 = r8 >> 7
    MUL473 r3, r9, r12
    mov r3, r3, asr #8           @ z5
    MUL277 r5, r5, r12
    rsb r5, r3, r5, asr #8       @ p10
    sub r12, r7, r7, lsl #3      @ -7 i3
    add r12, r7, r12, lsl #5     @ -223 i3
    add r12, r12, r12, lsl #1    @ 669 z10
    sub r9, r3, r12, asr #8      @ p12
    sub r9, r9, r11              @ p6
    rsb r7, r9, r8, asr #7       @ p5
    add r5, r5, r7               @ p4
.endm

@ The same for inputs i2 to i7 zero: i0 and i1 in r4 and r5. Every even
@ output is i0, so it leaves p7 in r5, p6 in r9, p5 in r7 and p4 in r12
@ for IDCT_OUTPUTS2.
.macro IDCT_EVEN_ODD2
    MUL181 r8, r5, r3            @ p11 = r8 >> 7
    MUL473 r3, r5, r12
    mov r3, r3, asr #8           @ z5
    MUL277 r12, r5, r12
    rsb r12, r3, r12, asr #8     @ p10
    sub r9, r3, r5               @ p6 = z5 - p7
    rsb r7, r9, r8, asr #7       @ p5
    add r12, r12, r7             @ p4
.endm

@ IDCT_OUTPUTS after IDCT_EVEN_ODD2, into the same registers.
.macro IDCT_OUTPUTS2
    add r8, r4, r5               @ o0
    sub r6, r4, r5               @ o7
    add r11, r4, r9              @ o1
    sub r2, r4, r9               @ o6
    add r3, r4, r7               @ o2
    add r10, r4, r12             @ o4
    sub r12, r4, r12             @ o3
    sub r4, r4, r7               @ o5
.endm

.macro IDCT_OUTPUTS
    @ outputs: o0 r8, o1 r11, o2 r3, o3 r12, o4 r10, o5 r4, o6 r2, o7 r6
    add r8, r6, r11              @ o0 = e0 + p7
    sub r6, r6, r11              @ o7 = e0 - p7
    add r11, r2, r9              @ o1 = e1 + p6
    sub r2, r2, r9               @ o6 = e1 - p6
    add r3, r4, r7               @ o2 = e2 + p5
    sub r4, r4, r7               @ o5 = e2 - p5
    sub r12, r10, r5             @ o3 = e3 - p4
    add r10, r10, r5             @ o4 = e3 + p4
.endm

@ The flags ne when an output of IDCT_OUTPUTS is outside [0, 256 << 13);
@ uses lr.
.macro OUT_OF_RANGE
    orr lr, r8, r11
    orr lr, lr, r3
    orr lr, lr, r12
    orr lr, lr, r10
    orr lr, lr, r4
    orr lr, lr, r2
    orr lr, lr, r6
    movs lr, lr, lsr #21
.endm

@ The outputs of IDCT_OUTPUTS, every one in [0, 256 << 13), as bytes into
@ r8 (outputs 0 to 3) and r10 (4 to 7) by shifts alone; each instruction
@ under \cond, so that after OUT_OF_RANGE and clampRow "eq" leaves what
@ the clamp made.
.macro PACK_ROW cond=
    PACK_WORD \cond, r8, r11, r3, r12
    PACK_WORD \cond, r10, r4, r2, r6
.endm

@ Four outputs as bytes into the first, lowest byte first.
.macro PACK_WORD cond, a, b, c, d
    mov\cond \a, \a, lsr #13
    mov\cond \b, \b, lsr #13
    orr\cond \a, \a, \b, lsl #8
    mov\cond \c, \c, lsr #13
    orr\cond \a, \a, \c, lsl #16
    mov\cond \d, \d, lsr #13
    orr\cond \a, \a, \d, lsl #24
.endm

@ The row pass, the second half of jpegIdct: r0 the work block
@ (jpegIdctWork, at a multiple of 256, so the loop ends when r0 reaches the
@ next one), r1 out. One loop for each stride (16 for luma and 8 for chroma
@ rows, the only two) and for the \inputs that may be non-zero (8, or 4 or
@ 2 when the columns past them are zero), which leave shorter transforms;
@ \unroll rows a turn.
.macro ROWS inputs, stride, unroll
1:
    .rept \unroll
.if \inputs == 8
    ldmia r0!, {r4-r11}
    IDCT_EVEN_ODD8
    IDCT_OUTPUTS
.elseif \inputs == 4
    ldmia r0, {r4-r7}
    add r0, r0, #32
    IDCT_EVEN_ODD4
    IDCT_OUTPUTS
.else
    ldmia r0, {r4, r5}
    add r0, r0, #32
    IDCT_EVEN_ODD2
    IDCT_OUTPUTS2
.endif
    OUT_OF_RANGE
    blne clampRow
    PACK_ROW eq
    stmia r1, {r8, r10}
    add r1, r1, #\stride
    .endr
    tst r0, #0xFF
    bne 1b
    pop {r4-r11, lr}
    bx lr
.endm

@ Two rows a turn where most rows go, the half-row loops.
HELPER rowsFull16, .iwram.text.jpegIdct
    ROWS 8, 16, 1
END_FUNCTION rowsFull16
HELPER rowsHalf16
    ROWS 4, 16, 2
END_FUNCTION rowsHalf16
HELPER rowsQuarter16
    ROWS 2, 16, 1
END_FUNCTION rowsQuarter16
HELPER rowsFull8
    ROWS 8, 8, 1
END_FUNCTION rowsFull8
HELPER rowsHalf8
    ROWS 4, 8, 2
END_FUNCTION rowsHalf8
HELPER rowsQuarter8
    ROWS 2, 8, 1
END_FUNCTION rowsQuarter8

@ A row with some output out of range: bits 13 to 22 of each index the
@ clamp table, as the C code's SAMPLE does; the bytes into r8 and r10. The
@ flags are kept.
HELPER clampRow
    ldr r5, =jpegSampleClamp
    mov r8, r8, lsl #9
    ldrb r8, [r5, r8, lsr #22]
    mov r11, r11, lsl #9
    ldrb r11, [r5, r11, lsr #22]
    orr r8, r8, r11, lsl #8
    mov r3, r3, lsl #9
    ldrb r3, [r5, r3, lsr #22]
    orr r8, r8, r3, lsl #16
    mov r12, r12, lsl #9
    ldrb r12, [r5, r12, lsr #22]
    orr r8, r8, r12, lsl #24
    mov r10, r10, lsl #9
    ldrb r10, [r5, r10, lsr #22]
    mov r4, r4, lsl #9
    ldrb r4, [r5, r4, lsr #22]
    orr r10, r10, r4, lsl #8
    mov r2, r2, lsl #9
    ldrb r2, [r5, r2, lsr #22]
    orr r10, r10, r2, lsl #16
    mov r6, r6, lsl #9
    ldrb r6, [r5, r6, lsr #22]
    orr r10, r10, r6, lsl #24
    bx lr
END_FUNCTION clampRow

@ The work block between the passes.
    .section .bss.jpegIdctWork, "aw", %nobits
    .balign 256
jpegIdctWork:
    .space 256

@ One column's outputs (IDCT_OUTPUTS) into the work column at r1.
.macro STORE_COLUMN
    str r8, [r1]
    str r11, [r1, #32]
    str r3, [r1, #64]
    str r12, [r1, #96]
    str r10, [r1, #128]
    str r4, [r1, #160]
    str r2, [r1, #192]
    str r6, [r1, #224]
.endm

@ \reg into \count words \step bytes apart from \base on.
.macro STORE_EACH reg, base, step, count
    .set at, 0
    .rept \count
    str \reg, [\base, #at]
    .set at, at + \step
    .endr
.endm

@ A column with nothing below row 0: its DC value all the way down (and
@ the coefficient cleared), r0 on to the next column. Blocks are held by
@ columns (JPEG_BLOCK_PLACE): a column is eight words in a row.
.macro FLAT_COLUMN
    ldr r2, [r0]
    mov r3, #0
    str r3, [r0], #32
    STORE_EACH r2, r1, 32, 8
.endm

@ Zeroes the column at r0 (only rows 0 to 3 when \half) with STMs of r2
@ and r3, which must be zero, and r12, and moves r0 on to the next column.
.macro CLEAR_COLUMN half
.if \half
    stmia r0!, {r2, r3}
    stmia r0!, {r2, r3}
    add r0, r0, #16
.else
    mov r12, #0
    stmia r0!, {r2, r3, r12}
    stmia r0!, {r2, r3, r12}
    stmia r0!, {r2, r3}
.endif
.endm

@ Loads the column at r0 into r4 to r7 (and r8 to r11 unless \half) and
@ clears it there (CLEAR_COLUMN); uses r2, r3 and r12.
.macro LOAD_COLUMN half
    mov r2, #0
    mov r3, #0
.if \half
    ldmia r0, {r4-r7}
.else
    ldmia r0, {r4-r11}
.endif
    CLEAR_COLUMN \half
.endm

@ The first pass over the columns left in lr (one bit a column, the lowest
@ first, above them a stop bit), from r0 (coefficients) to r1 (work);
@ \half when rows 4 to 7 are zero. Otherwise each column's rows 4 to 7 are
@ looked at once loaded, and a column without any takes the shorter
@ transform all the same (in the blocks that reach rows 4 to 7, about half
@ of their columns do not).
.macro COLUMNS half
1:
    tst lr, #1
    beq 2f
.if \half
    LOAD_COLUMN 1
    IDCT_EVEN_ODD4
.else
    ldmia r0, {r4-r11}
    orr r2, r8, r9
    orr r2, r2, r10
    orrs r2, r2, r11
    mov r2, #0
    mov r3, #0
    bne 4f
    CLEAR_COLUMN 1
    IDCT_EVEN_ODD4
    IDCT_OUTPUTS
    STORE_COLUMN
    b 3f
4:
    CLEAR_COLUMN 0
    IDCT_EVEN_ODD8
.endif
    IDCT_OUTPUTS
    STORE_COLUMN
    b 3f
2:
    FLAT_COLUMN
3:
    add r1, r1, #4
    mov lr, lr, lsr #1
    cmp lr, #1
    bne 1b
.endm

@ A flat row of the sample for output \v (clamped through the table at lr)
@ at r1, then r1 on by the stride in r0.
.macro FLAT_ROW v
    mov \v, \v, lsl #9
    ldrb \v, [lr, \v, lsr #22]
    orr \v, \v, \v, lsl #8
    orr \v, \v, \v, lsl #16
    str \v, [r1]
    str \v, [r1, #4]
    add r1, r1, r0
.endm

@ void jpegIdct(int32_t* coef, uint8_t* out, int stride, uint32_t masks)
@ As jpegIdct in host/jpeg_idct.c, and the block is left zero (every
@ coefficient the masks allow is cleared as it is read); jpegMakeSampleClamp
@ must have been run.
FUNCTION jpegIdct
    tst r3, #0xFF00
    beq dcOrRowOnly
    push {r4-r11, lr}
    and r12, r3, #0xFF
    cmp r12, #1
    beq columnOnly
    @ one bit a column to do, the lowest first, above them a stop bit; with
    @ columns 4 to 7 empty the row pass sees zeros there (rowsHalf), and with
    @ columns 2 to 7 empty too (rowsQuarter)
    tst r3, #0xF0
    mov lr, r3, lsr #8
    and lr, lr, #0xFF
    bne 6f
    tst r3, #0x0C
    beq 7f
    and lr, lr, #0x0F
    orr lr, lr, #0x10
    cmp r2, #16
    ldreq r12, =rowsHalf16
    ldrne r12, =rowsHalf8
rowsChosen:
    push {r1, r12}              @ out, and the row loop to take
    ldr r1, =jpegIdctWork
    tst r3, #0xF00000           @ rows 4 to 7
    bne 4f
    COLUMNS 1
5:
    bic r0, r1, #0xFF           @ jpegIdctWork again
    pop {r1, pc}
4:
    COLUMNS 0
    b 5b
6:
    orr lr, lr, #0x100
    cmp r2, #16
    ldreq r12, =rowsFull16
    ldrne r12, =rowsFull8
    b rowsChosen
7:
    and lr, lr, #0x03
    orr lr, lr, #0x04
    cmp r2, #16
    ldreq r12, =rowsQuarter16
    ldrne r12, =rowsQuarter8
    b rowsChosen
dcOrRowOnly:
    tst r3, #0xFE
    bne rowOnly
    @ only the DC coefficient: every output equals it
    ldr r12, =jpegSampleClamp
    ldr r3, [r0]
    mov r3, r3, lsl #9
    ldrb r3, [r12, r3, lsr #22]
    mov r12, #0
    str r12, [r0]
    orr r3, r3, r3, lsl #8
    orr r3, r3, r3, lsl #16
    mov r12, r3
    .rept 7
    stmia r1, {r3, r12}
    add r1, r1, r2
    .endr
    stmia r1, {r3, r12}
    bx lr

@ Only row 0 holds coefficients: every row is that row's transform, as each
@ column is flat. Its inputs are a column apart (JPEG_BLOCK_PLACE), read
@ and cleared one by one; inputs 4 to 7 go through the transform even when
@ zero, as the case is rare.
rowOnly:
    push {r4-r11, lr}
    mov lr, r2                  @ the stride, out of the transform's way
    .irp n, 4, 5, 6, 7, 8, 9, 10, 11
    ldr r\n, [r0, #((\n - 4) * 32)]
    .endr
    mov r2, #0
    STORE_EACH r2, r0, 32, 8
    IDCT_EVEN_ODD8
    IDCT_OUTPUTS
    mov r0, lr
    OUT_OF_RANGE
    blne clampRow
    PACK_ROW eq
    .rept 8
    stmia r1, {r8, r10}
    add r1, r1, r0
    .endr
    pop {r4-r11, lr}
    bx lr

@ Only column 0 holds coefficients: each row is flat, from that column's
@ transform alone.
columnOnly:
    mov lr, r2                  @ the stride, out of LOAD_COLUMN's way
    tst r3, #0xF00000
    bne 1f
    LOAD_COLUMN 1
    mov r0, lr
    IDCT_EVEN_ODD4
    b 2f
1:
    LOAD_COLUMN 0
    mov r0, lr
    IDCT_EVEN_ODD8
2:
    IDCT_OUTPUTS
    ldr lr, =jpegSampleClamp
    FLAT_ROW r8
    FLAT_ROW r11
    FLAT_ROW r3
    FLAT_ROW r12
    FLAT_ROW r10
    FLAT_ROW r4
    FLAT_ROW r2
    FLAT_ROW r6
    pop {r4-r11, lr}
    bx lr
END_FUNCTION jpegIdct
    .ltorg                          @ the literals of the functions above
