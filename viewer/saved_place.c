/*
 * Packs the place into a 16-byte record and accepts it back only when every check passes. Reading
 * and writing both go through a copy in ordinary memory, and the check word covers the 12 bytes
 * before it. The table checksum passed to both ties a record to one picture table.
 */
#include "saved_place.h"

#include "picture_table.h"

/* The record: "PCTA", a version, the slideshow's flag, the picture (16
   bits), the table's checksum and the record's own check (32 bits each,
   little-endian). */
#define VERSION 1
#define AT_VERSION 4
#define AT_SLIDESHOW 5
#define AT_INDEX 6
#define AT_TABLE 8
#define AT_CHECK 12

/* FNV-1a over n bytes. */
static uint32_t checksum(const volatile uint8_t* bytes, uint32_t n) {
    uint32_t hash = 2166136261u;
    for (uint32_t i = 0; i < n; ++i) hash = (hash ^ bytes[i]) * 16777619u;
    return hash;
}

static uint32_t readWord(const volatile uint8_t* p) {
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

static void writeWord(volatile uint8_t* p, uint32_t value) {
    for (int i = 0; i < 4; ++i) p[i] = (uint8_t)(value >> (8 * i));
}

uint32_t savedPlaceTableChecksum(const uint8_t* table) {
    return checksum(table, 4 * PICTURE_TABLE_WORDS);
}

int savedPlaceRead(const volatile uint8_t* sram, uint32_t tableChecksum, uint32_t count,
                   SavedPlace* place) {
    uint8_t record[SAVED_PLACE_BYTES];
    /* One snapshot, so the checks and the values taken come from the same bytes. */
    for (int i = 0; i < SAVED_PLACE_BYTES; ++i) record[i] = sram[i];
    if (record[0] != 'P' || record[1] != 'C' || record[2] != 'T' || record[3] != 'A') return 0;
    if (record[AT_VERSION] != VERSION || record[AT_SLIDESHOW] > 1) return 0;
    if (readWord(record + AT_CHECK) != checksum(record, AT_CHECK)) return 0;
    if (readWord(record + AT_TABLE) != tableChecksum) return 0;
    const uint32_t index = (uint32_t)record[AT_INDEX] | ((uint32_t)record[AT_INDEX + 1] << 8);
    /* The last test before place is written: on 0 the caller's values stay as they were. */
    if (index >= count) return 0;
    place->index = index;
    place->slideshow = record[AT_SLIDESHOW];
    return 1;
}

void savedPlaceWrite(volatile uint8_t* sram, uint32_t tableChecksum, const SavedPlace* place) {
    uint8_t record[SAVED_PLACE_BYTES] = {'P', 'C', 'T', 'A', VERSION};
    record[AT_SLIDESHOW] = (uint8_t)(place->slideshow != 0);
    record[AT_INDEX] = (uint8_t)place->index;
    /* The index must fit 16 bits; 300 is stored as 44, then 1. */
    record[AT_INDEX + 1] = (uint8_t)(place->index >> 8);
    writeWord(record + AT_TABLE, tableChecksum);
    /* Computed after the other fields are set, since it covers them all. */
    writeWord(record + AT_CHECK, checksum(record, AT_CHECK));
    /* Ascending, so the check lands after the bytes it covers. */
    for (int i = 0; i < SAVED_PLACE_BYTES; ++i) sram[i] = record[i];
}
