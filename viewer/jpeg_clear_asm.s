@ Clearing the streamed block between blocks, in ARM assembly in IWRAM: a
@ row that may hold coefficients is zeroed by two 4-word STMs instead of
@ eight single stores, as jpegClearRows in jpeg_idct_arm.c does for the host.
    .syntax unified
    .arm
    .section .iwram.text, "ax", %progbits

@ void jpegClearRows(int32_t* coef, uint32_t masks)
@ masks: bit 16 + r set for each row r to clear (JPEG_MASK_BITS).
    .global jpegClearRows
    .type jpegClearRows, %function
jpegClearRows:
    movs r1, r1, lsr #16
    bxeq lr
    push {r4, r5}
    mov r2, #0
    mov r3, #0
    mov r4, #0
    mov r5, #0
1:
    tst r1, #1
    stmiane r0, {r2-r5}
    addne r12, r0, #16
    stmiane r12, {r2-r5}
    add r0, r0, #32
    movs r1, r1, lsr #1
    bne 1b
    pop {r4, r5}
    bx lr
