/* The JPEG decoder's marker parser and scan driver (Thumb code). The
   entropy decoding, IDCT and colour conversion it calls are ARM code in
   IWRAM (jpeg_*_arm.c).

   Sequential pictures whose one scan holds every component are decoded MCU
   by MCU straight onto the screen. Progressive pictures, and sequential ones
   split into several scans, keep all their coefficients in EWRAM until the
   last scan and are then transformed. */
#include "jpeg_internal.h"

/* Coefficients of a buffered picture: a 240 x 160 picture in 4:2:2 or 4:2:0,
   or grey, fits; 4:4:4 at full screen size does not. */
#define COEF_POOL_SIZE 81920
static int16_t coefPool[COEF_POOL_SIZE] EWRAM_BSS;

typedef struct {
    uint8_t id, h, v, tq;
    uint8_t dcTable, acTable;
    int32_t pred;
    int16_t* coefs; /* buffered pictures: blocksW x blocksH blocks of 64 */
    int32_t blocksW, blocksH;
} Component;

typedef struct {
    const uint8_t* end;
    const uint8_t* pos;
    uint16_t quant[4][64]; /* natural order */
    uint32_t quantScaled[4][64];
    uint32_t quantScaledZigzag[4][64];
    uint8_t quantDefined[4];
    HuffTable dc[4], ac[4];
    uint8_t dcDefined[4], acDefined[4];
    int frameSeen, progressive, buffered, scansDone;
    int width, height, ncomp, hmax, vmax, mcuW, mcuH, mcusX, mcusY;
    Component comp[3];
    uint32_t restartInterval;
    /* the visible part of the picture and where it goes on the screen */
    int srcX, srcY, dstX, dstY, visW, visH;
    uint16_t* screen;
} Decoder;

static Decoder dec;

/* one scan */
typedef struct {
    int count;
    Component* comp[3];
    int ss, se, ah, al;
} Scan;

/* The streamed block, kept zero between blocks. */
static int32_t blockCoefs[64];
static uint8_t mcuPlanes[3][256] __attribute__((aligned(4)));

/* Zeroes a word-aligned area. */
static void fillWords(void* start, uint32_t bytes) {
    uint32_t* p = (uint32_t*)start;
    for (uint32_t i = 0; i < bytes / 4; ++i) p[i] = 0;
    uint8_t* tail = (uint8_t*)start + (bytes & ~3u);
    for (uint32_t i = 0; i < (bytes & 3u); ++i) tail[i] = 0;
}

static uint32_t read16(const uint8_t* p) { return ((uint32_t)p[0] << 8) | p[1]; }

/* ---- tables ------------------------------------------------------------- */

JpegResult jpegBuildHuffTable(HuffTable* table, const uint8_t* counts, const uint8_t* symbols) {
    fillWords(table->fast, sizeof table->fast);
    uint32_t code = 0;
    int k = 0;
    for (int length = 1; length <= 16; ++length) {
        int first = k;
        uint32_t firstCode = code;
        for (int i = 0; i < counts[length - 1]; ++i, ++k, ++code) {
            if (code >= (1u << length)) return JPEG_BAD_TABLE; /* more codes than fit */
            table->symbols[k] = symbols[k];
            if (length <= HUFF_FAST_BITS) {
                uint32_t base = code << (HUFF_FAST_BITS - length);
                uint32_t span = 1u << (HUFF_FAST_BITS - length);
                for (uint32_t j = 0; j < span; ++j)
                    table->fast[base + j] = (uint16_t)((length << 8) | symbols[k]);
            }
        }
        table->delta[length] = first - (int32_t)firstCode;
        table->limit[length] = code << (16 - length);
        code <<= 1;
    }
    return JPEG_OK;
}

static JpegResult readHuffTables(const uint8_t* p, const uint8_t* segEnd) {
    while (p < segEnd) {
        if (segEnd - p < 17) return JPEG_BAD_TABLE;
        int tableClass = p[0] >> 4, index = p[0] & 15;
        if (tableClass > 1 || index > 3) return JPEG_BAD_TABLE;
        const uint8_t* counts = p + 1;
        int total = 0;
        for (int i = 0; i < 16; ++i) total += counts[i];
        p += 17;
        if (total > 256 || segEnd - p < total) return JPEG_BAD_TABLE;
        HuffTable* table = tableClass ? &dec.ac[index] : &dec.dc[index];
        JpegResult result = jpegBuildHuffTable(table, counts, p);
        if (result != JPEG_OK) return result;
        (tableClass ? dec.acDefined : dec.dcDefined)[index] = 1;
        p += total;
    }
    return JPEG_OK;
}

static JpegResult readQuantTables(const uint8_t* p, const uint8_t* segEnd) {
    while (p < segEnd) {
        int precision = p[0] >> 4, index = p[0] & 15;
        if (precision > 1 || index > 3) return JPEG_BAD_TABLE;
        int bytes = precision ? 128 : 64;
        ++p;
        if (segEnd - p < bytes) return JPEG_BAD_TABLE;
        for (int k = 0; k < 64; ++k)
            dec.quant[index][jpegZigzag[k]] =
                (uint16_t)(precision ? read16(p + 2 * k) : p[k]);
        jpegScaleQuant(dec.quant[index], dec.quantScaled[index]);
        for (int k = 0; k < 64; ++k)
            dec.quantScaledZigzag[index][k] = dec.quantScaled[index][jpegZigzag[k]];
        dec.quantDefined[index] = 1;
        p += bytes;
    }
    return JPEG_OK;
}

/* ---- frame -------------------------------------------------------------- */

static int ceilDiv(int a, int b) { return (a + b - 1) / b; }

static JpegResult readFrame(const uint8_t* p, const uint8_t* segEnd, int progressive,
                            JpegInfo* info) {
    if (dec.frameSeen) return JPEG_DAMAGED;
    if (segEnd - p < 6) return JPEG_DAMAGED;
    int precision = p[0];
    dec.height = (int)read16(p + 1);
    dec.width = (int)read16(p + 3);
    dec.ncomp = p[5];
    p += 6;
    if (info) {
        info->width = (uint16_t)dec.width;
        info->height = (uint16_t)dec.height;
        info->components = (uint8_t)dec.ncomp;
        info->progressive = (uint8_t)progressive;
    }
    if (precision != 8) return precision == 12 ? JPEG_PRECISION : JPEG_DAMAGED;
    if (dec.ncomp == 4) return JPEG_CMYK;
    if (dec.ncomp != 1 && dec.ncomp != 3) return JPEG_COMPONENTS;
    if (segEnd - p < 3 * dec.ncomp) return JPEG_DAMAGED;
    if (dec.width == 0 || dec.height == 0) return JPEG_DAMAGED;
    dec.hmax = dec.vmax = 1;
    int blocksPerMcu = 0;
    for (int i = 0; i < dec.ncomp; ++i, p += 3) {
        Component* c = &dec.comp[i];
        c->id = p[0];
        c->h = p[1] >> 4;
        c->v = p[1] & 15;
        c->tq = p[2];
        for (int j = 0; j < i; ++j)
            if (dec.comp[j].id == c->id) return JPEG_DAMAGED;
        if (c->h < 1 || c->h > 2 || c->v < 1 || c->v > 2) return JPEG_SAMPLING;
        if (c->tq > 3) return JPEG_DAMAGED;
        /* A lone component's scan has one block per MCU whatever its factors. */
        if (dec.ncomp == 1) c->h = c->v = 1;
        if (c->h > dec.hmax) dec.hmax = c->h;
        if (c->v > dec.vmax) dec.vmax = c->v;
        blocksPerMcu += c->h * c->v;
    }
    if (blocksPerMcu > 10) return JPEG_SAMPLING;
    if (dec.width > JPEG_MAX_SIDE || dec.height > JPEG_MAX_SIDE)
        return progressive ? JPEG_PROGRESSIVE_TOO_LARGE : JPEG_TOO_LARGE;
    dec.frameSeen = 1;
    dec.progressive = progressive;
    dec.mcuW = 8 * dec.hmax;
    dec.mcuH = 8 * dec.vmax;
    dec.mcusX = ceilDiv(dec.width, dec.mcuW);
    dec.mcusY = ceilDiv(dec.height, dec.mcuH);

    if (dec.width <= JPEG_SCREEN_WIDTH) {
        dec.srcX = 0;
        dec.dstX = (JPEG_SCREEN_WIDTH - dec.width) / 2;
        dec.visW = dec.width;
    } else {
        dec.srcX = (dec.width - JPEG_SCREEN_WIDTH) / 2;
        dec.dstX = 0;
        dec.visW = JPEG_SCREEN_WIDTH;
    }
    if (dec.height <= JPEG_SCREEN_HEIGHT) {
        dec.srcY = 0;
        dec.dstY = (JPEG_SCREEN_HEIGHT - dec.height) / 2;
        dec.visH = dec.height;
    } else {
        dec.srcY = (dec.height - JPEG_SCREEN_HEIGHT) / 2;
        dec.dstY = 0;
        dec.visH = JPEG_SCREEN_HEIGHT;
    }
    if (dec.visW < JPEG_SCREEN_WIDTH || dec.visH < JPEG_SCREEN_HEIGHT)
        fillWords(dec.screen, JPEG_SCREEN_WIDTH * JPEG_SCREEN_HEIGHT * 2);
    return JPEG_OK;
}

/* ---- output ------------------------------------------------------------- */

static void prepareColorJob(ColorJob* job) {
    job->components = dec.ncomp;
    for (int i = 0; i < dec.ncomp; ++i) {
        job->plane[i] = mcuPlanes[i];
        job->stride[i] = 8 * dec.comp[i].h;
        job->hshift[i] = (uint8_t)(dec.comp[i].h < dec.hmax);
        job->vshift[i] = (uint8_t)(dec.comp[i].v < dec.vmax);
    }
}

/* The part of MCU (mx, my) that is on the screen; false when none is. */
static int visiblePart(int mx, int my, int* x0, int* y0, int* w, int* h) {
    int px = mx * dec.mcuW, py = my * dec.mcuH;
    int left = px > dec.srcX ? px : dec.srcX;
    int top = py > dec.srcY ? py : dec.srcY;
    int right = px + dec.mcuW < dec.srcX + dec.visW ? px + dec.mcuW : dec.srcX + dec.visW;
    int bottom = py + dec.mcuH < dec.srcY + dec.visH ? py + dec.mcuH : dec.srcY + dec.visH;
    if (left >= right || top >= bottom) return 0;
    *x0 = left;
    *y0 = top;
    *w = right - left;
    *h = bottom - top;
    return 1;
}

static void outputMcu(const ColorJob* job, int mx, int my) {
    int x0, y0, w, h;
    if (!visiblePart(mx, my, &x0, &y0, &w, &h)) return;
    uint16_t* dst = dec.screen + (dec.dstY + y0 - dec.srcY) * JPEG_SCREEN_WIDTH + dec.dstX +
                    (x0 - dec.srcX);
    jpegColor(job, x0 - mx * dec.mcuW, y0 - my * dec.mcuH, w, h, dst);
}

/* ---- scans -------------------------------------------------------------- */

static JpegResult readScan(const uint8_t* p, const uint8_t* segEnd, Scan* scan) {
    if (!dec.frameSeen) return JPEG_DAMAGED;
    if (segEnd - p < 1) return JPEG_DAMAGED;
    scan->count = p[0];
    ++p;
    if (scan->count < 1 || scan->count > dec.ncomp || segEnd - p < 2 * scan->count + 3)
        return JPEG_DAMAGED;
    for (int i = 0; i < scan->count; ++i, p += 2) {
        Component* found = 0;
        for (int j = 0; j < dec.ncomp; ++j)
            if (dec.comp[j].id == p[0]) found = &dec.comp[j];
        if (!found) return JPEG_DAMAGED;
        for (int j = 0; j < i; ++j)
            if (scan->comp[j] == found) return JPEG_DAMAGED;
        found->dcTable = p[1] >> 4;
        found->acTable = p[1] & 15;
        if (found->dcTable > 3 || found->acTable > 3) return JPEG_DAMAGED;
        scan->comp[i] = found;
    }
    scan->ss = p[0];
    scan->se = p[1];
    scan->ah = p[2] >> 4;
    scan->al = p[2] & 15;
    if (dec.progressive) {
        if (scan->ss > scan->se || scan->se > 63) return JPEG_DAMAGED;
        if (scan->ss == 0 && scan->se != 0) return JPEG_DAMAGED;
        if (scan->ss > 0 && scan->count != 1) return JPEG_DAMAGED;
        if (scan->ah != 0 && scan->al != scan->ah - 1) return JPEG_DAMAGED;
        if (scan->al > 13) return JPEG_DAMAGED;
    } else {
        scan->ss = 0;
        scan->se = 63;
        scan->ah = scan->al = 0;
    }
    int needDc = scan->ss == 0 && scan->ah == 0;
    int needAc = scan->se > 0;
    for (int i = 0; i < scan->count; ++i) {
        Component* c = scan->comp[i];
        if (!dec.quantDefined[c->tq]) return JPEG_MISSING_TABLE;
        if (needDc && !dec.dcDefined[c->dcTable]) return JPEG_MISSING_TABLE;
        if (needAc && !dec.acDefined[c->acTable]) return JPEG_MISSING_TABLE;
        c->pred = 0;
    }
    return JPEG_OK;
}

static void startBits(const uint8_t* p) {
    jpegBits.ptr = p;
    jpegBits.end = dec.end;
    jpegBits.bits = 0;
    jpegBits.count = 0;
    jpegBits.stalled = 0;
    jpegBits.zeroBytes = 0;
}

/* At the end of a restart interval: skips to the RSTn marker and starts the
   next interval afresh. Without one the data has been cut short. */
static JpegResult restart(Scan* scan, uint32_t* eobrun) {
    const uint8_t* p = jpegBits.ptr;
    while (p + 1 < dec.end && !(p[0] == 0xFF && p[1] != 0x00 && p[1] != 0xFF)) ++p;
    if (!(p + 1 < dec.end && p[1] >= 0xD0 && p[1] <= 0xD7)) return JPEG_TRUNCATED;
    startBits(p + 2);
    for (int i = 0; i < scan->count; ++i) scan->comp[i]->pred = 0;
    *eobrun = 0;
    return JPEG_OK;
}

static JpegResult decodeStreamedScan(Scan* scan) {
    ColorJob job;
    prepareColorJob(&job);
    uint32_t untilRestart = dec.restartInterval, eobrun = 0;
    for (int my = 0; my < dec.mcusY; ++my) {
        /* Rows below the screen need not be decoded at all. */
        if (my * dec.mcuH >= dec.srcY + dec.visH) break;
        int rowVisible = (my + 1) * dec.mcuH > dec.srcY;
        for (int mx = 0; mx < dec.mcusX; ++mx) {
            if (dec.restartInterval) {
                if (untilRestart == 0) {
                    JpegResult result = restart(scan, &eobrun);
                    if (result != JPEG_OK) return result;
                    untilRestart = dec.restartInterval;
                }
                --untilRestart;
            }
            int visible = rowVisible && (mx + 1) * dec.mcuW > dec.srcX &&
                          mx * dec.mcuW < dec.srcX + dec.visW;
            for (int i = 0; i < scan->count; ++i) {
                Component* c = scan->comp[i];
                int index = (int)(c - dec.comp);
                for (int v = 0; v < c->v; ++v) {
                    for (int h = 0; h < c->h; ++h) {
                        uint32_t masks;
                        int extent = jpegDecodeBlockScaled(
                            blockCoefs, dec.quantScaledZigzag[c->tq], &dec.dc[c->dcTable],
                            &dec.ac[c->acTable], &c->pred, &masks);
                        if (extent < 0) {
                            jpegClearBlock(blockCoefs, 64);
                            return JPEG_DAMAGED;
                        }
                        if (visible)
                            jpegIdct(blockCoefs,
                                     mcuPlanes[index] + v * 8 * job.stride[index] + h * 8,
                                     job.stride[index], masks);
                        jpegClearBlock(blockCoefs, extent);
                    }
                }
            }
            if (jpegBits.zeroBytes > BITS_MAX_ZERO_BYTES) return JPEG_TRUNCATED;
            if (visible) outputMcu(&job, mx, my);
        }
    }
    return JPEG_OK;
}

static JpegResult prepareBuffered(void) {
    int32_t total = 0;
    for (int i = 0; i < dec.ncomp; ++i) {
        Component* c = &dec.comp[i];
        c->blocksW = dec.mcusX * c->h;
        c->blocksH = dec.mcusY * c->v;
        int32_t blocks = c->blocksW * c->blocksH;
        if (blocks > COEF_POOL_SIZE / 64 - total / 64)
            return dec.progressive ? JPEG_PROGRESSIVE_TOO_LARGE : JPEG_TOO_LARGE;
        c->coefs = coefPool + total;
        total += blocks * 64;
    }
    fillWords(coefPool, (uint32_t)total * 2);
    dec.buffered = 1;
    return JPEG_OK;
}

static int decodeBufferedBlock(const Scan* scan, Component* c, int16_t* block, uint32_t* eobrun) {
    if (!dec.progressive)
        return jpegDecodeBlock(block, &dec.dc[c->dcTable], &dec.ac[c->acTable], &c->pred) < 0
                   ? JPEG_DAMAGED
                   : JPEG_OK;
    if (scan->ss == 0) {
        if (scan->ah == 0) return jpegDecodeDcFirst(block, &dec.dc[c->dcTable], &c->pred, scan->al);
        return jpegDecodeDcRefine(block, scan->al);
    }
    if (scan->ah == 0)
        return jpegDecodeAcFirst(block, &dec.ac[c->acTable], scan->ss, scan->se, scan->al, eobrun);
    return jpegDecodeAcRefine(block, &dec.ac[c->acTable], scan->ss, scan->se, scan->al, eobrun);
}

static JpegResult decodeBufferedScan(Scan* scan) {
    uint32_t untilRestart = dec.restartInterval, eobrun = 0;
    int rows, cols;
    Component* single = scan->count == 1 ? scan->comp[0] : 0;
    if (single) {
        /* A scan of one component covers only its own blocks, in raster order. */
        cols = ceilDiv(ceilDiv(dec.width * single->h, dec.hmax), 8);
        rows = ceilDiv(ceilDiv(dec.height * single->v, dec.vmax), 8);
    } else {
        cols = dec.mcusX;
        rows = dec.mcusY;
    }
    for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < cols; ++col) {
            if (dec.restartInterval) {
                if (untilRestart == 0) {
                    JpegResult result = restart(scan, &eobrun);
                    if (result != JPEG_OK) return result;
                    untilRestart = dec.restartInterval;
                }
                --untilRestart;
            }
            if (single) {
                int16_t* block = single->coefs + (row * single->blocksW + col) * 64;
                if (decodeBufferedBlock(scan, single, block, &eobrun) != JPEG_OK)
                    return JPEG_DAMAGED;
            } else {
                for (int i = 0; i < scan->count; ++i) {
                    Component* c = scan->comp[i];
                    for (int v = 0; v < c->v; ++v) {
                        for (int h = 0; h < c->h; ++h) {
                            int16_t* block =
                                c->coefs + ((row * c->v + v) * c->blocksW + col * c->h + h) * 64;
                            if (decodeBufferedBlock(scan, c, block, &eobrun) != JPEG_OK)
                                return JPEG_DAMAGED;
                        }
                    }
                }
            }
            if (jpegBits.zeroBytes > BITS_MAX_ZERO_BYTES) return JPEG_TRUNCATED;
        }
    }
    return JPEG_OK;
}

static void outputBuffered(void) {
    ColorJob job;
    prepareColorJob(&job);
    for (int my = 0; my < dec.mcusY; ++my) {
        for (int mx = 0; mx < dec.mcusX; ++mx) {
            int x0, y0, w, h;
            if (!visiblePart(mx, my, &x0, &y0, &w, &h)) continue;
            for (int i = 0; i < dec.ncomp; ++i) {
                Component* c = &dec.comp[i];
                for (int v = 0; v < c->v; ++v)
                    for (int hh = 0; hh < c->h; ++hh) {
                        const int16_t* block =
                            c->coefs + ((my * c->v + v) * c->blocksW + mx * c->h + hh) * 64;
                        uint32_t masks = jpegDequantBlock(block, dec.quantScaled[c->tq], blockCoefs);
                        jpegIdct(blockCoefs, mcuPlanes[i] + v * 8 * job.stride[i] + hh * 8,
                                 job.stride[i], masks);
                    }
            }
            outputMcu(&job, mx, my);
        }
    }
    jpegClearBlock(blockCoefs, 64);
}

/* ---- markers ------------------------------------------------------------ */

/* Finds the next marker from dec.pos on, passing over stray bytes and fill
   bytes; 0 at the end of the data. */
static int nextMarker(void) {
    const uint8_t* p = dec.pos;
    while (p + 1 < dec.end) {
        if (p[0] == 0xFF && p[1] != 0x00 && p[1] != 0xFF) {
            dec.pos = p + 2;
            return p[1];
        }
        ++p;
    }
    dec.pos = dec.end;
    return 0;
}

JpegResult jpegDecode(const uint8_t* data, uint32_t size, uint16_t* screen, JpegInfo* info) {
    fillWords(&dec, sizeof dec);
    dec.screen = screen;
    if (info) {
        info->width = info->height = 0;
        info->components = info->progressive = 0;
    }
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return JPEG_NOT_JPEG;
    dec.end = data + size;
    dec.pos = data + 2;
    for (;;) {
        int marker = nextMarker();
        if (marker == 0 || marker == 0xD9) {
            /* A progressive picture whose last scans are missing still shows
               what the earlier ones brought. */
            if (dec.buffered && dec.scansDone) {
                outputBuffered();
                return JPEG_OK;
            }
            return marker ? JPEG_DAMAGED : JPEG_TRUNCATED;
        }
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01 || marker == 0xD8) continue;
        if (dec.end - dec.pos < 2) return JPEG_TRUNCATED;
        uint32_t length = read16(dec.pos);
        if (length < 2) return JPEG_DAMAGED;
        if ((uint32_t)(dec.end - dec.pos) < length) return JPEG_TRUNCATED;
        const uint8_t* p = dec.pos + 2;
        const uint8_t* segEnd = dec.pos + length;
        dec.pos = segEnd;
        JpegResult result = JPEG_OK;
        switch (marker) {
        case 0xC0:
        case 0xC1:
        case 0xC2:
            result = readFrame(p, segEnd, marker == 0xC2, info);
            break;
        case 0xC3:
            return JPEG_LOSSLESS;
        case 0xC5:
        case 0xC6:
        case 0xC7:
            return JPEG_HIERARCHICAL;
        case 0xC9:
        case 0xCA:
        case 0xCB:
        case 0xCD:
        case 0xCE:
        case 0xCF:
        case 0xCC:
            return JPEG_ARITHMETIC;
        case 0xC4:
            result = readHuffTables(p, segEnd);
            break;
        case 0xDB:
            result = readQuantTables(p, segEnd);
            break;
        case 0xDD:
            if (segEnd - p < 2) return JPEG_DAMAGED;
            dec.restartInterval = read16(p);
            break;
        case 0xDA: {
            Scan scan;
            result = readScan(p, segEnd, &scan);
            if (result != JPEG_OK) return result;
            if (!dec.buffered && !dec.progressive && scan.count == dec.ncomp &&
                dec.scansDone == 0) {
                startBits(segEnd);
                return decodeStreamedScan(&scan);
            }
            if (!dec.buffered) {
                result = prepareBuffered();
                if (result != JPEG_OK) return result;
            }
            startBits(segEnd);
            result = decodeBufferedScan(&scan);
            if (result != JPEG_OK) return result;
            ++dec.scansDone;
            dec.pos = jpegBits.ptr;
            break;
        }
        default:
            break; /* APPn, COM and the rest carry nothing we need */
        }
        if (result != JPEG_OK) return result;
    }
}

const char* jpegResultText(JpegResult result) {
    switch (result) {
    case JPEG_OK:
        return "shown";
    case JPEG_NOT_JPEG:
        return "not a JPEG picture";
    case JPEG_TRUNCATED:
        return "JPEG data cut short";
    case JPEG_DAMAGED:
        return "damaged JPEG data";
    case JPEG_BAD_TABLE:
        return "bad JPEG table";
    case JPEG_MISSING_TABLE:
        return "JPEG table missing";
    case JPEG_ARITHMETIC:
        return "arithmetic-coded JPEG not supported";
    case JPEG_LOSSLESS:
        return "lossless JPEG not supported";
    case JPEG_HIERARCHICAL:
        return "hierarchical JPEG not supported";
    case JPEG_PRECISION:
        return "12-bit JPEG not supported";
    case JPEG_CMYK:
        return "CMYK JPEG not supported";
    case JPEG_COMPONENTS:
        return "JPEG colour format not supported";
    case JPEG_SAMPLING:
        return "JPEG sampling not supported";
    case JPEG_TOO_LARGE:
        return "JPEG too large";
    case JPEG_PROGRESSIVE_TOO_LARGE:
        return "progressive JPEG too large";
    default:
        return "JPEG not supported";
    }
}
