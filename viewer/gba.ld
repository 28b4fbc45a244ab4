/* Memory map of the GBA: the program runs from cartridge ROM; hot ARM code
   and data are copied to the fast internal RAM, large buffers live in the
   external RAM. */
OUTPUT_FORMAT("elf32-littlearm")
OUTPUT_ARCH(arm)
ENTRY(_start)

MEMORY {
    rom (rx)    : ORIGIN = 0x08000000, LENGTH = 32K
    iwram (rwx) : ORIGIN = 0x03000000, LENGTH = 32K - 256
    ewram (rw)  : ORIGIN = 0x02000000, LENGTH = 256K
}

/* The BIOS keeps its own data in the top 256 bytes of IWRAM. */
__sp_irq = 0x03007FA0;
__sp_usr = 0x03007F00;

SECTIONS {
    .text : {
        KEEP(*(.header))
        *(.text .text.*)
        *(.rodata .rodata.*)
        *(.glue_7 .glue_7t)
        . = ALIGN(4);
    } > rom

    /* A fixed block at the start of IWRAM that the emulator harness reads. */
    .status (NOLOAD) : {
        KEEP(*(.status))
        . = ALIGN(4);
    } > iwram

    .iwram : {
        __iwram_start = .;
        *(.iwram .iwram.*)
        . = ALIGN(4);
    } > iwram AT > rom
    __iwram_lma = LOADADDR(.iwram);

    .data : {
        *(.data .data.*)
        . = ALIGN(4);
        __data_end = .;
    } > iwram AT > rom

    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.*)
        *(COMMON)
        . = ALIGN(4);
        __bss_end = .;
    } > iwram

    .ewram_bss (NOLOAD) : {
        __ewram_bss_start = .;
        *(.ewram_bss .ewram_bss.*)
        . = ALIGN(4);
        __ewram_bss_end = .;
    } > ewram

    /DISCARD/ : { *(.ARM.exidx*) *(.ARM.attributes) *(.comment) }
}

/* The program's stack grows down from __sp_usr below IWRAM's data; keep
   room for it. */
ASSERT(__bss_end + 3072 <= __sp_usr, "IWRAM: less than 3 KiB left for the stack")
