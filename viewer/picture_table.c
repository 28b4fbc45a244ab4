/*
 * Validates a table of stream offsets, then turns a picture number into stream bounds, which are
 * only sound for a table that passed.
 */
#include "picture_table.h"

static uint32_t word(const uint8_t* table, uint32_t i) {
    const uint8_t* p = table + 4 * i;
    /* Assembled from bytes, so neither alignment nor the host's byte order matters. */
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

uint32_t pictureCount(const uint8_t* table, uint32_t space) {
    uint32_t count = word(table, PICTURE_TABLE_WORDS - 1);
    if (count < 1 || count > PICTURE_TABLE_WORDS - 1) return 0;
    if (word(table, 0) != PICTURE_TABLE_FIRST_OFFSET) return 0;
    for (uint32_t i = 1; i < count; ++i)
        if (word(table, i) <= word(table, i - 1)) return 0;
    /* The offsets grow, so checking the last one bounds them all, and no later end - start can
       wrap. */
    if (word(table, count - 1) >= space) return 0;
    return count;
}

void pictureStream(const uint8_t* table, uint32_t space, uint32_t count, uint32_t i,
                   const uint8_t** data, uint32_t* size) {
    uint32_t start = word(table, i);
    uint32_t end = i + 1 < count ? word(table, i + 1) : space;
    if (i + 1 == count && end - start > PICTURE_LAST_STREAM_MAX)
        end = start + PICTURE_LAST_STREAM_MAX;
    *data = table + start;
    *size = end - start;
}
