#ifndef PICARTA_VIEWER_PICTURE_TABLE_H
#define PICARTA_VIEWER_PICTURE_TABLE_H
/* The PictureTable: 1024 little-endian words after the viewer program, the
   offsets of the JPEG streams from the table's first byte and, in the last
   word, their count. */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PICTURE_TABLE_WORDS 1024
#define PICTURE_TABLE_FIRST_OFFSET 0x1000u
/* Where the handheld sees the table: 32 KiB into the cartridge's ROM. */
#define PICTURE_TABLE_ADDRESS 0x08008000u

/* The number of pictures, or 0 when the table is empty or not valid: word 0
   must be 0x1000, the count 1 to 1023, the offsets growing and every stream
   starting inside the 'space' bytes that follow the table's start. */
uint32_t pictureCount(const uint8_t* table, uint32_t space);

/* The last stream has no stored length. It ends where the cartridge image
   does. Past the image the handheld reads the open bus (each halfword the
   low 16 bits of its own address halved: an emulator with an image whose
   size is a power of two, or a real cartridge), zeros (an emulator's
   padding of an image of another size) or erased flash (0xFF): a run of
   PICTURE_END_HALFWORDS halfwords of the open bus or of erased flash, or
   zeros over PICTURE_END_ZERO_BYTES (looked at in the first 32 bytes and
   every 64th after), after the headers of the stream's first scan marks
   the end. Entropy-coded data never holds such runs (a
   240 x 160 picture all of one colour holds at most 450 zero bytes).
   Without one the stream ends at most PICTURE_LAST_STREAM_MAX bytes on, so
   that a damaged last stream is not searched to the end of the 32 MiB
   address space; our builder's streams are at most 256000 bytes. */
#define PICTURE_LAST_STREAM_MAX (1u << 20)
#define PICTURE_END_HALFWORDS 16
#define PICTURE_END_ZERO_BYTES 1024

/* Stream i of a valid table with 'count' pictures, all of whose 'space'
   bytes can be read: it ends where the next one begins; the last one where
   the image ends, at most PICTURE_LAST_STREAM_MAX bytes on, and never past
   the end of the space. */
void pictureStream(const uint8_t* table, uint32_t space, uint32_t count, uint32_t i,
                   const uint8_t** data, uint32_t* size);

#ifdef __cplusplus
}
#endif

#endif
