#ifndef PICARTA_VIEWER_PORT_H
#define PICARTA_VIEWER_PORT_H
/* Where code and data live on the GBA. The same sources build for the host
   (unit tests), where these placements mean nothing. */

#ifdef PICARTA_GBA
/* ARM code copied to IWRAM; callers in ROM need a long call to reach it. */
#define IWRAM_CODE __attribute__((section(".iwram.text"), long_call, noinline))
/* Helpers of IWRAM code that should stay beside it. */
#define IWRAM_HELPER __attribute__((section(".iwram.text")))
/* Small read-only tables the hot loops read, copied to IWRAM too. */
#define IWRAM_DATA __attribute__((section(".iwram.data")))
/* Large zero-filled buffers in the 256 KiB external RAM. */
#define EWRAM_BSS __attribute__((section(".ewram_bss")))
#else
#define IWRAM_CODE
#define IWRAM_HELPER
#define IWRAM_DATA
#define EWRAM_BSS
#endif

#endif
