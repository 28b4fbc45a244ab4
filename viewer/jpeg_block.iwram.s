@ The block decoder of sequential scans in ARM assembly, in IWRAM: the
@ same steps as jpegDecodeBlockScaled in host/jpeg_block.c, the host's
@ twin, for every block of an MCU in one call, each block then through
@ the IDCT. Every register is planned, so nothing of the bit reader or the
@ tables goes to the stack, from the MCU's first block to its last (the
@ IDCT and the clearing keep r4 to r11), and the AC loop takes two
@ coefficients a turn:
@ after a refill at least 17 bits are there, so a second code and value of
@ at most 8 bits need no refill check.
    .syntax unified
    .include "asm_function.inc"

@ HuffTable: lookup at 0, limit at 1024, delta at 1092, symbols at 1160
@ (jpeg_internal.h).
    .set LIMIT, 1024
    .set DELTA, 1092
    .set SYMBOLS, 1160
@ BitReader: ptr, end, bits, count.
    .set BITS_PTR, 0
    .set BITS_BITS, 8
    .set BITS_COUNT, 12

@ Registers: r0 coef, r1 the block's table of jpegQuantMasks (after the
@ DC its entry 64, the end of the block), r2 the DC table (then free), r3
@ the AC table, r4 ptr, r5 end - 1, r6 bits (left-aligned), r7 count, r8
@ the block's pred during the DC, then the address of the table's entry
@ k, with k just past the last coefficient, r9 the block's parts, r10 the
@ next block's job (BlockJob, jpeg_internal.h: the block's out and stride
@ are the two words before it); r11, r12 and lr are scratch. The entry of
@ a coefficient (a quantisation value and a mask) is thus the one below
@ r8, loaded with LDMDB. The stack holds the end of the jobs, whether the
@ MCU is on screen and, for a run of MCUs (jpegDecodeMcuRun), its first
@ job, the MCUs left after this one, where the next goes on the screen
@ (0 outside a run) and how many there are.
    .set JOBS_END, 0
    .set VISIBLE, 4
    .set JOBS, 8
    .set LEFT, 12
    .set DESTINATION, 16
    .set COUNT, 20
    .set FRAME, 24

@ The bit reader back into jpegBits.
.macro SAVE_BITS
    ldr r11, =jpegBits
    str r4, [r11, #BITS_PTR]
    str r6, [r11, #BITS_BITS]
    str r7, [r11, #BITS_COUNT]
.endm

@ Two ordinary bytes at an even address into the bit buffer, read as one
@ halfword from the cartridge (the first byte low, the second high); to
@ \odd at an odd address, to \other when there are fewer than two bytes or
@ either is 0xFF. Uses r11 and r12.
.macro HALFWORD_REFILL other, odd
    cmp r4, r5
    bhs \other
    tst r4, #1
    bne \odd
    ldrh r11, [r4]
    and r12, r11, #0xFF
    cmp r12, #0xFF
    beq \other
    cmp r11, #0xFF00
    bhs \other
    mov r11, r11, lsr #8
    orr r11, r11, r12, lsl #8
    rsb r12, r7, #16
    orr r6, r6, r11, lsl r12
    add r4, r4, #2
    add r7, r7, #16
.endm

@ The next \size value bits (1 to 15, in a register) as the signed number
@ they code, into r11; uses r12 and lr.
.macro VALUE_BITS size
    rsb r11, \size, #32
    mov r11, r6, lsr r11
    mov r6, r6, lsl \size
    sub r7, r7, \size
    sub r12, \size, #1
    mov lr, #1
    cmp r11, lr, lsl r12            @ below half: a negative value
    subcc r11, r11, lr, lsl \size
    addcc r11, r11, #1
.endm

@ int jpegDecodeMcuBlocks(const BlockJob* jobs, const BlockJob* end, int visible)
@ Each block of the jobs decoded into jpegBlockCoefs, then through jpegIdct
@ into its place when visible, else cleared; 0, or -1 at a damaged block,
@ which is left for the caller to clear.
FUNCTION jpegDecodeMcuBlocks
    push {r4-r11, lr}
    sub sp, sp, #FRAME
    stmia sp, {r1, r2}
    mov r12, #0
    str r12, [sp, #DESTINATION]     @ no run
startBits:
    mov r10, r0
    ldr r11, =jpegBits
    ldmia r11, {r4, r5, r6, r7}
    sub r5, r5, #1                  @ ptr below it: two bytes left
nextBlock:
    ldmia r10, {r1, r2, r3, r8}     @ quantMasks, dc, ac, pred
    add r10, r10, #24
    ldr r0, =jpegBlockCoefs
    @ DC: the code and its value bits in one look-up when they fit in 8
    @ bits (as an AC coefficient's do: the value from bit 20, the bits
    @ taken in bits 0 to 3), else out of line
    cmp r7, #16
    blle refill
    mov r12, r6, lsr #24
    ldr r12, [r2, r12, lsl #2]
    ldr r9, [r8]                    @ the DC value so far, from pred
    movs lr, r12, asr #20           @ the difference
    beq dcNoValue
    add r2, r9, lr
    and lr, r12, #15
    mov r6, r6, lsl lr
    sub r7, r7, lr
dcDone:
    @ a real DC value stays within 16 bits; damaged data must not overflow
    add r11, r2, #32768
    cmp r11, #65536
    bhs damaged
    str r2, [r8]
    ldr r11, [r1]
    mul r12, r11, r2
    add r12, r12, #0x100000         @ IDCT_OUT_BIAS: the level shift
    add r12, r12, #0x1000           @ and the rounding
    str r12, [r0]
    mov r9, #0x10000
    orr r9, r9, #1                  @ row 0 and column 0
    add r8, r1, #8                  @ k = 1
    add r1, r1, #512                @ k = 64

@ One coefficient whose code and value fit in the 8-bit look-up, from the
@ entry in r12 ((run + 1) << 4 | bits taken in its low byte) and its value
@ in r2; r8 past it after. A run past the block's end is not checked here:
@ jpegQuantMasks reaches as far as a run can go (its entries there name
@ coefficient 63), and finish finds r8 past r1.
.macro FAST_COEFFICIENT
    and lr, r12, #15
    mov r6, r6, lsl lr
    sub r7, r7, lr
    and lr, r12, #0xF0
    add r8, r8, lr, lsr #1          @ run + 1 entries on
    ldmdb r8, {r11, lr}             @ quantisation value, mask
    mul r12, r11, r2
    str r12, [r0, lr, lsr #24]
    orr r9, r9, lr
.endm

@ The look-up entry for the next 8 bits into r12 and its value into r2; to
@ \other when it is no whole coefficient (no value).
.macro FAST_ENTRY other
    mov r11, r6, lsr #24
    ldr r12, [r3, r11, lsl #2]
    movs r2, r12, asr #20
    beq \other
.endm

@ After FAST_ENTRY found no coefficient: to \other when the entry is
@ another code's or none (0, or 1 << 12 and above), else past the end of
@ block's code (its symbol is 0) to finish.
.macro END_OF_BLOCK other
    sub r11, r12, #1
    cmp r11, #0x1000                @ another code's entries start at 0x1101
    bhs \other
    and r12, r12, #15
    mov r6, r6, lsl r12
    sub r7, r7, r12
    b finish
.endm

acLoop:
    cmp r7, #16
    ble acRefill
acLook:
    FAST_ENTRY 1f
    FAST_COEFFICIENT
    cmp r8, r1
    bhs finish
    @ a second one without a refill: at least 9 bits are left, and a fast
    @ entry takes at most 8; anything else goes round again
    FAST_ENTRY 2f
    FAST_COEFFICIENT
    cmp r8, r1
    blo acLoop
    b finish
1:
    END_OF_BLOCK acSlow
2:
    END_OF_BLOCK acLoop             @ decoded from there after a refill

@ The usual refill, out of the loop's way and without refill's call and
@ return; anything else goes through refill.
acRefill:
    HALFWORD_REFILL 1f, 1f
    b acLook
1:
    bl refill
    b acLook

acSlow:                             @ r12: the look-up entry
    movs r11, r12, lsr #8           @ the code's symbol and length, or 0
    andne r11, r11, #15
    movne r12, r12, lsr #12
    bne 4f
    mov r11, r3                     @ a code longer than 8 bits, or none
    bl slowSymbol
    cmp r12, #0
    blt damaged
4:
    mov r6, r6, lsl r11
    sub r7, r7, r11
    ands r2, r12, #15               @ size
    beq 5f
    and lr, r12, #0xF0
    add r8, r8, lr, lsr #1          @ past the run of zeros
    cmp r8, r1                      @ at or past the end: no room for it
    bhs damaged
    cmp r7, #16
    blle refill
    VALUE_BITS r2
    add r8, r8, #8
    ldmdb r8, {r2, lr}
    mul r12, r2, r11
    str r12, [r0, lr, lsr #24]
    orr r9, r9, lr
    cmp r8, r1
    blo acLoop
    b finish
5:
    cmp r12, #0xF0                  @ sixteen zeros; anything else ends the block
    bne finish
    add r8, r8, #128
    cmp r8, r1
    blo acLoop
    mov r8, r1                      @ zeros past the end are no damage

finish:
    cmp r8, r1                      @ a coefficient stored past the end
    bhi damaged
    bic r3, r9, #0xFF000000         @ the block's masks
    ldr r12, [sp, #VISIBLE]
    cmp r12, #0
    beq 6f
    ldmdb r10, {r1, r2}             @ out, stride
    bl jpegIdct                     @ r0 is still the block
7:
    ldr lr, [sp, #JOBS_END]
    cmp r10, lr
    bne nextBlock
    @ the MCU's blocks are done: in a run, its colours onto the screen and
    @ on to the next MCU unless a stop is asked for
    ldr r2, [sp, #DESTINATION]
    cmp r2, #0
    beq 8f
    ldr r0, =jpegMcuPlanes
    add r1, r0, #256
    ldr r3, =jpegChromaTables
    bl jpegColor420Mcu              @ keeps r4 to r11
    ldmib sp, {r2, r3, r12, lr}     @ visible, first job, left, destination
    add lr, lr, #32                 @ 16 pixels on
    subs r12, r12, #1
    stmib sp, {r2, r3, r12, lr}
    beq 8f
    ldr r0, =jpegStopRequested
    ldr r0, [r0]
    cmp r0, #0
    moveq r10, r3
    beq nextBlock
8:
    SAVE_BITS
    ldr r12, [sp, #DESTINATION]
    cmp r12, #0
    ldrne r0, [sp, #COUNT]          @ the MCUs of the run done
    ldrne r12, [sp, #LEFT]
    subne r0, r0, r12
    moveq r0, #0
    add sp, sp, #FRAME
    pop {r4-r11, lr}
    bx lr
6:
    @ held by columns: the block's columns are jpegClearRows's rows, and
    @ its rows 4 to 7 the columns it may leave alone
    and r1, r3, #0xFF
    mov r1, r1, lsl #16
    mov r3, r3, lsr #16
    and r3, r3, #0xF0
    orr r1, r1, r3
    bl jpegClearRows
    b 7b

damaged:
    SAVE_BITS
    mvn r0, #0
    add sp, sp, #FRAME
    pop {r4-r11, lr}
    bx lr

@ The DC look-up's entry in r12 held no value: the code's symbol (the
@ difference's size, 0 for a difference of 0) and length from the entry,
@ or for a longer code from slowSymbol, then its value bits. r2 the table,
@ r9 the DC value so far; back to dcDone with the new one in r2.
dcNoValue:
    movs r11, r12, lsr #8           @ the code's symbol and length, or 0
    andne r11, r11, #15
    movne r12, r12, lsr #12
    bne 2f
    mov r11, r2
    bl slowSymbol
2:
    cmp r12, #11                    @ also catches -1 (no code)
    bhi damaged
    mov r6, r6, lsl r11
    sub r7, r7, r11
    mov r2, r9
    movs r9, r12                    @ s
    beq dcDone
    cmp r7, #16
    blle refill
    VALUE_BITS r9
    add r2, r2, r11
    b dcDone

END_FUNCTION jpegDecodeMcuBlocks

@ int jpegDecodeMcuRun(const BlockJob* jobs, const BlockJob* end, int count,
@                      uint16_t* destination)
@ count MCUs side by side, each on screen, whole and 4:2:0: the blocks of
@ each decoded through jpegIdct, then its colours by jpegColor420Mcu to
@ destination, 16 pixels further for the next. Before every MCU but the
@ first, a stop request ends the run. The number of MCUs done, or -1 at a
@ damaged block, which is left for the caller to clear.
FUNCTION jpegDecodeMcuRun
    push {r4-r11, lr}
    sub sp, sp, #FRAME
    mov r12, #1                     @ visible
    stmia sp, {r1, r12}
    add r12, sp, #JOBS
    stmia r12, {r0, r2, r3}         @ first job, MCUs left, destination
    str r2, [sp, #COUNT]
    b startBits
END_FUNCTION jpegDecodeMcuRun

@ Tops the bit buffer up while 16 or fewer bits are left: two ordinary
@ bytes at an even address as one halfword, a byte at an odd one (after
@ which the address is even again); a 0xFF byte (stuffed zero or marker)
@ or the end of the data goes through jpegRefillSlowly on jpegBits, which
@ leaves at least 25. Clobbers r11 and r12.
HELPER refill
    HALFWORD_REFILL 3f, 2f
    bx lr
2:
    ldrb r11, [r4]
    cmp r11, #0xFF
    beq 3f
    rsb r12, r7, #24
    orr r6, r6, r11, lsl r12
    add r4, r4, #1
    add r7, r7, #8
    cmp r7, #16
    ble refill
    bx lr
3:
    push {r0-r3, lr}
    SAVE_BITS
    bl jpegRefillSlowly
    ldr r11, =jpegBits
    ldr r4, [r11, #BITS_PTR]
    ldr r6, [r11, #BITS_BITS]
    ldr r7, [r11, #BITS_COUNT]
    pop {r0-r3, lr}
    bx lr
END_FUNCTION refill

@ A code longer than the look-up's 8 bits, at the top of r6, of the table
@ at r11: its symbol in r12 (-1 for a bit pattern that is no code) and its
@ length in r11.
HELPER slowSymbol
    push {r2, r3, lr}
    mov r2, r6, lsr #16             @ the next 16 bits
    mov r3, #9
    add lr, r11, #LIMIT
    add lr, lr, #36                 @ limit[9]
1:
    ldr r12, [lr], #4
    cmp r2, r12
    bcc 2f
    add r3, r3, #1
    cmp r3, #17
    bne 1b
    mvn r12, #0
    pop {r2, r3, pc}
2:
    add lr, r11, r3, lsl #2
    ldr lr, [lr, #DELTA]
    rsb r12, r3, #16
    add lr, lr, r2, lsr r12
    and lr, lr, #255
    add lr, lr, r11
    ldrb r12, [lr, #SYMBOLS]
    mov r11, r3
    pop {r2, r3, pc}
END_FUNCTION slowSymbol
    .ltorg                          @ the literals of the functions above
