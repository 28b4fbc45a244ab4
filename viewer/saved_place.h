#ifndef PICARTA_VIEWER_SAVED_PLACE_H
#define PICARTA_VIEWER_SAVED_PLACE_H
/* The picture on screen and whether the slideshow runs, kept in the
   cartridge's battery-backed SRAM so that the viewer starts there at
   power-on. Beside them a checksum of the picture table, so that another
   cartridge's record is not taken for this one's, and a check of the
   record itself, so that fresh SRAM (all 0xFF) or a record cut short by a
   power loss is taken for none. */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Where the GBA maps the SRAM: read and written a byte at a time. */
#define SAVED_PLACE_SRAM ((volatile uint8_t*)0x0E000000)
#define SAVED_PLACE_BYTES 16

typedef struct {
    uint32_t index;     /* the picture, from 0 */
    uint32_t slideshow; /* 1 while the slideshow runs */
} SavedPlace;

/* The checksum of the PictureTable's 4096 bytes. */
uint32_t savedPlaceTableChecksum(const uint8_t* table);

/* True with the place when `sram` holds a valid record made for a table
   with this checksum and a picture below `count`. */
int savedPlaceRead(const volatile uint8_t* sram, uint32_t tableChecksum, uint32_t count,
                   SavedPlace* place);

/* Writes the record, its check last. */
void savedPlaceWrite(volatile uint8_t* sram, uint32_t tableChecksum, const SavedPlace* place);

#ifdef __cplusplus
}
#endif

#endif
