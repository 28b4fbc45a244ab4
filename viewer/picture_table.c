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
    if (word(table, count - 1) >= space) return 0;
    return count;
}

/* Fill bytes before a marker beyond this many are taken for erased flash. */
#define MAX_FILL_BYTES 64

/* Where the entropy-coded data of the stream's first scan starts, found by
   walking the segments before it by their lengths: segments may hold
   anything (an ICC profile's runs of zeros, say), so the search for the
   image's end starts after them. Where no marker follows a segment, or its
   length reaches past `limit`, the image may end inside it: its start. */
static uint32_t firstScanData(const uint8_t* table, uint32_t start, uint32_t limit) {
    if (limit - start < 2 || table[start] != 0xFF || table[start + 1] != 0xD8) return start;
    uint32_t at = start + 2, segment = start;
    while (at < limit) {
        uint32_t fill = 0;
        while (at < limit && table[at] == 0xFF && fill <= MAX_FILL_BYTES) ++at, ++fill;
        if (fill == 0 || fill > MAX_FILL_BYTES || at >= limit || table[at] == 0x00) return segment;
        segment = at - 1;
        const uint8_t marker = table[at++];
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue; /* no length */
        if (limit - at < 2) return segment;
        const uint32_t length = ((uint32_t)table[at] << 8) | table[at + 1];
        if (length < 2 || limit - at < length) return segment;
        at += length;
        if (marker == 0xDA) return at;
    }
    return segment;
}

/* The halfword at the even offset `at`. Read a byte at a time: the same code
   runs on the host's copy of a cartridge. */
static uint32_t halfword(const uint8_t* table, uint32_t at) {
    return (uint32_t)table[at] | ((uint32_t)table[at + 1] << 8);
}

/* Whether the even offset `at` starts what the handheld reads past the
   image, all before `limit`: PICTURE_END_HALFWORDS halfwords of the open bus
   or of erased flash, or zeros (an emulator's padding) in as many
   halfwords and then in every 64th byte up to PICTURE_END_ZERO_BYTES on, so
   that a shorter run of zero bytes in the data is not taken for it. */
static int pastTheImage(const uint8_t* table, uint32_t at, uint32_t limit) {
    if (limit - at < PICTURE_END_ZERO_BYTES) return 0;
    int openBus = 1, erased = 1, zeros = 1;
    for (uint32_t k = 0; k < 2 * PICTURE_END_HALFWORDS; k += 2) {
        const uint32_t half = halfword(table, at + k);
        openBus &= half == (((PICTURE_TABLE_ADDRESS + at + k) >> 1) & 0xFFFFu);
        erased &= half == 0xFFFFu;
        zeros &= half == 0;
        if (!(openBus || erased || zeros)) return 0;
    }
    if (openBus || erased) return 1;
    for (uint32_t k = 64; k < PICTURE_END_ZERO_BYTES; k += 64)
        if (halfword(table, at + k) != 0) return 0;
    return halfword(table, at + PICTURE_END_ZERO_BYTES - 2) == 0;
}

/* The first even offset in [from, limit) from which pastTheImage holds, or
   limit. The image's bytes come first and what lies past it after, so a
   binary search over halfwords finds the boundary in a few dozen reads.
   (An end within PICTURE_END_ZERO_BYTES of `limit` is not looked for: such
   a stream runs on to it.) */
static uint32_t imageEnd(const uint8_t* table, uint32_t from, uint32_t limit) {
    if (limit < PICTURE_END_ZERO_BYTES || limit - PICTURE_END_ZERO_BYTES < from) return limit;
    const uint32_t none = (limit - PICTURE_END_ZERO_BYTES) / 2 + 1; /* candidates: below */
    uint32_t low = (from + 1) / 2, high = none;
    while (low < high) {
        uint32_t middle = low + (high - low) / 2;
        if (pastTheImage(table, 2 * middle, limit))
            high = middle;
        else
            low = middle + 1;
    }
    return low < none ? 2 * low : limit;
}

void pictureStream(const uint8_t* table, uint32_t space, uint32_t count, uint32_t i,
                   const uint8_t** data, uint32_t* size) {
    uint32_t start = word(table, i);
    uint32_t end = i + 1 < count ? word(table, i + 1) : space;
    if (i + 1 == count) {
        if (end - start > PICTURE_LAST_STREAM_MAX) end = start + PICTURE_LAST_STREAM_MAX;
        end = imageEnd(table, firstScanData(table, start, end), end);
    }
    *data = table + start;
    *size = end - start;
}
