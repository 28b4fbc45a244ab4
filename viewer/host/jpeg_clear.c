/* The host's twin of jpeg_clear.iwram.s: the same clearing in C. */
#include "jpeg_internal.h"

void jpegClearRows(int32_t* coef, uint32_t masks) {
    for (uint32_t rows = masks >> 16; rows; rows >>= 1, coef += 8) {
        if (rows & 1) {
            coef[0] = coef[1] = coef[2] = coef[3] = 0;
            coef[4] = coef[5] = coef[6] = coef[7] = 0;
        }
    }
}

void jpegZeroWords(void* start, uint32_t bytes) {
    uint32_t* p = (uint32_t*)start;
    for (uint32_t i = 0; i < bytes / 4; ++i) p[i] = 0;
}
