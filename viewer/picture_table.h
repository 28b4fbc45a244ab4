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

/* The number of pictures, or 0 when the table is empty or not valid: word 0
   must be 0x1000, the count 1 to 1023, the offsets growing and every stream
   starting inside the 'space' bytes that follow the table's start. */
uint32_t pictureCount(const uint8_t* table, uint32_t space);

/* The last stream has no stored length; the decoder stops at its end
   marker, and at most this far on, so that a damaged last stream is not
   searched to the end of the 32 MiB address space. Our builder's streams
   are at most 256000 bytes. */
#define PICTURE_LAST_STREAM_MAX (1u << 20)

/* Stream i of a valid table with 'count' pictures: it ends where the next
   one begins; the last one at most PICTURE_LAST_STREAM_MAX bytes on, and
   never past the end of the space. */
void pictureStream(const uint8_t* table, uint32_t space, uint32_t count, uint32_t i,
                   const uint8_t** data, uint32_t* size);

#ifdef __cplusplus
}
#endif

#endif
