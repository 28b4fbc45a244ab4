/* The streamed decoding of a sequential picture, MCU by MCU straight onto
   the screen, and the placing of MCUs on the screen. ARM code in IWRAM, so
   that the per-block loop costs little next to the work it drives. */
#include "jpeg_internal.h"

int32_t jpegBlockCoefs[64];
/* At a multiple of 256: jpegColor420Mcu ends its loop where the luma plane
   ends. */
uint8_t jpegMcuPlanes[3][256] __attribute__((aligned(256)));

IWRAM_CODE void jpegPrepareColorJob(ColorJob* job) {
    job->components = jpegDec.ncomp;
    job->rgb = jpegDec.rgb;
    for (int i = 0; i < jpegDec.ncomp; ++i) {
        job->plane[i] = jpegMcuPlanes[i];
        job->stride[i] = 8 * jpegDec.comp[i].h;
        job->hshift[i] = (uint8_t)(jpegDec.comp[i].h < jpegDec.hmax);
        job->vshift[i] = (uint8_t)(jpegDec.comp[i].v < jpegDec.vmax);
    }
    jpegColorPrepare(job);
}

/* The part of MCU (mx, my) that is on the screen; false when none is. */
IWRAM_CODE int jpegVisiblePart(int mx, int my, int* x0, int* y0, int* w, int* h) {
    int px = mx * jpegDec.mcuW, py = my * jpegDec.mcuH;
    int left = px > jpegDec.srcX ? px : jpegDec.srcX;
    int top = py > jpegDec.srcY ? py : jpegDec.srcY;
    int visibleRight = jpegDec.srcX + jpegDec.visW, visibleBottom = jpegDec.srcY + jpegDec.visH;
    int right = px + jpegDec.mcuW < visibleRight ? px + jpegDec.mcuW : visibleRight;
    int bottom = py + jpegDec.mcuH < visibleBottom ? py + jpegDec.mcuH : visibleBottom;
    if (left >= right || top >= bottom) return 0;
    *x0 = left;
    *y0 = top;
    *w = right - left;
    *h = bottom - top;
    return 1;
}

/* Most MCUs are 4:2:0 and whole on screen, with nothing to clip: they go
   straight to jpegColor420Mcu. For the MCU row at picture row py, the screen
   place of picture column 0 when that row's MCUs are whole in height and
   their places word aligned, else null. */
static inline uint16_t* wholeMcuRow(const ColorJob* job, int py) {
    if (!job->whole420 || py < jpegDec.srcY || py + 16 > jpegDec.srcY + jpegDec.visH) return 0;
    uint16_t* row = jpegDec.screen + (jpegDec.dstY + py - jpegDec.srcY) * JPEG_SCREEN_WIDTH +
                    jpegDec.dstX - jpegDec.srcX;
    return ((uintptr_t)row & 3) == 0 ? row : 0;
}

/* Whether the MCU at picture column px is whole in width. */
static inline int wholeMcuColumn(int px) {
    return px >= jpegDec.srcX && px + 16 <= jpegDec.srcX + jpegDec.visW;
}

IWRAM_CODE void jpegOutputMcu(const ColorJob* job, int mx, int my) {
    uint16_t* row = wholeMcuRow(job, my * 16);
    if (row && wholeMcuColumn(mx * 16)) {
        jpegColor420Mcu(job->plane[0], job->plane[1], row + mx * 16, jpegChromaTables);
        return;
    }
    int x0, y0, w, h;
    if (!jpegVisiblePart(mx, my, &x0, &y0, &w, &h)) return;
    uint16_t* dst = jpegDec.screen + (jpegDec.dstY + y0 - jpegDec.srcY) * JPEG_SCREEN_WIDTH +
                    jpegDec.dstX + (x0 - jpegDec.srcX);
    jpegColor(job, x0 - mx * jpegDec.mcuW, y0 - my * jpegDec.mcuH, w, h, dst);
}

IWRAM_CODE void jpegStartBits(const uint8_t* p) {
    jpegBits.ptr = p;
    jpegBits.end = jpegDec.end;
    jpegBits.bits = 0;
    jpegBits.count = 0;
    jpegBits.stalled = 0;
    jpegBits.zeroBytes = 0;
}

/* At the end of a restart interval: skips to the RSTn marker and starts the
   next interval afresh. Without one the data has been cut short. */
IWRAM_CODE JpegResult jpegRestart(Scan* scan, uint32_t* eobrun) {
    const uint8_t* p = jpegBits.ptr;
    while (p + 1 < jpegDec.end && !(p[0] == 0xFF && p[1] != 0x00 && p[1] != 0xFF)) ++p;
    if (!(p + 1 < jpegDec.end && p[1] >= 0xD0 && p[1] <= 0xD7)) return JPEG_TRUNCATED;
    jpegStartBits(p + 2);
    for (int i = 0; i < scan->count; ++i) scan->comp[i]->pred = 0;
    *eobrun = 0;
    return JPEG_OK;
}

IWRAM_CODE JpegResult jpegDecodeStreamedScan(Scan* scan) {
    ColorJob job;
    jpegPrepareColorJob(&job);
    BlockJob blocks[10];
    int blockCount = 0;
    for (int i = 0; i < scan->count; ++i) {
        Component* c = scan->comp[i];
        int index = (int)(c - jpegDec.comp);
        for (int v = 0; v < c->v; ++v) {
            for (int h = 0; h < c->h; ++h) {
                BlockJob* b = &blocks[blockCount++];
                b->quantMasks = jpegQuantMasks[c->tq];
                b->dc = jpegHuffTables[0][c->dcTable];
                b->ac = jpegHuffTables[1][c->acTable];
                b->pred = &c->pred;
                b->stride = job.stride[index];
                b->out = jpegMcuPlanes[index] + v * 8 * b->stride + h * 8;
            }
        }
    }
    const BlockJob* const blocksEnd = blocks + blockCount;
    uint32_t untilRestart = jpegDec.restartInterval, eobrun = 0;
    const int mcuW = jpegDec.mcuW, mcuH = jpegDec.mcuH;
    const int left = jpegDec.srcX, right = jpegDec.srcX + jpegDec.visW;
    for (int my = 0, py = 0; my < jpegDec.mcusY; ++my, py += mcuH) {
        /* Rows below the screen need not be decoded at all. */
        if (py >= jpegDec.srcY + jpegDec.visH) break;
        int rowVisible = py + mcuH > jpegDec.srcY;
        uint16_t* wholeRow = wholeMcuRow(&job, py);
        for (int mx = 0, px = 0; mx < jpegDec.mcusX; ++mx, px += mcuW) {
            /* Checked every MCU, so that a stopped decode ahead gives way
               within the vertical blank in which the key was seen. */
            if (jpegStopRequested) return JPEG_STOPPED;
            if (jpegDec.restartInterval) {
                if (untilRestart == 0) {
                    JpegResult result = jpegRestart(scan, &eobrun);
                    if (result != JPEG_OK) return result;
                    untilRestart = jpegDec.restartInterval;
                }
                --untilRestart;
            }
            int visible = rowVisible && px + mcuW > left && px < right;
            if (visible && wholeRow && wholeMcuColumn(px)) {
                /* The whole MCUs from here on in one call, as many as this
                   restart interval holds. */
                int run = (right - px) >> 4;
                if (jpegDec.restartInterval && (uint32_t)run > untilRestart + 1)
                    run = (int)untilRestart + 1;
                int done = jpegDecodeMcuRun(blocks, blocksEnd, run, wholeRow + px);
                if (done < 0) {
                    jpegClearBlock(jpegBlockCoefs, 64);
                    return JPEG_DAMAGED;
                }
                if (jpegDec.restartInterval) untilRestart -= (uint32_t)(done - 1);
                mx += done - 1;
                px += (done - 1) * mcuW;
                if (jpegBits.zeroBytes > BITS_MAX_ZERO_BYTES) return JPEG_TRUNCATED;
                if (done < run) return JPEG_STOPPED;
                continue;
            }
            if (jpegDecodeMcuBlocks(blocks, blocksEnd, visible) < 0) {
                jpegClearBlock(jpegBlockCoefs, 64);
                return JPEG_DAMAGED;
            }
            if (jpegBits.zeroBytes > BITS_MAX_ZERO_BYTES) return JPEG_TRUNCATED;
            if (visible) jpegOutputMcu(&job, mx, my);
        }
    }
    return JPEG_OK;
}
