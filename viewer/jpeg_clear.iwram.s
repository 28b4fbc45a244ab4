@ Clearing the streamed block between blocks, in ARM assembly in IWRAM: a
@ row that may hold coefficients is zeroed by two 4-word STMs instead of
@ eight single stores, as jpegClearRows in host/jpeg_clear.c does for the host.
    .syntax unified
    .include "asm_function.inc"

@ void jpegClearRows(int32_t* coef, uint32_t masks)
@ masks: bit 16 + r set for each row r to clear, bits 4 to 7 for columns 4
@ to 7 (JPEG_MASK_BITS); without those only the first half of each row is
@ cleared.
FUNCTION jpegClearRows
    movs r2, r1, lsr #16
    bxeq lr
    push {r4, r5}
    mov r3, #0
    mov r4, #0
    mov r5, #0
    mov r12, #0
    tst r1, #0xF0
    bne 2f
1:
    tst r2, #1
    stmiane r0, {r3, r4, r5, r12}
    add r0, r0, #32
    movs r2, r2, lsr #1
    bne 1b
    pop {r4, r5}
    bx lr
2:
    tst r2, #1
    stmiane r0, {r3, r4, r5, r12}
    addne r1, r0, #16
    stmiane r1, {r3, r4, r5, r12}
    add r0, r0, #32
    movs r2, r2, lsr #1
    bne 2b
    pop {r4, r5}
    bx lr
END_FUNCTION jpegClearRows

@ void jpegZeroWords(void* start, uint32_t bytes)
@ Zeroes bytes (a multiple of 4) from start (word-aligned) on, 32 bytes a
@ STM: the decoder state, the tables and the black borders of each picture.
FUNCTION jpegZeroWords
    push {r4-r9}
    mov r2, #0
    mov r3, #0
    mov r4, #0
    mov r5, #0
    mov r6, #0
    mov r7, #0
    mov r8, #0
    mov r9, #0
    subs r1, r1, #32
    bcc 2f
1:
    stmia r0!, {r2-r9}
    subs r1, r1, #32
    bcs 1b
2:
    adds r1, r1, #32            @ the 0 to 28 bytes left
    beq 4f
3:
    str r2, [r0], #4
    subs r1, r1, #4
    bne 3b
4:
    pop {r4-r9}
    bx lr
END_FUNCTION jpegZeroWords
