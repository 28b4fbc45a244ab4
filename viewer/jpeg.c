/* The JPEG decoder's marker parser and scan driver (Thumb code in ROM).
   The entropy decoding, IDCT and colour conversion it calls are in IWRAM
   (jpeg_*.iwram.c, jpeg_*.iwram.s), and so is the code that makes each
   picture's tables (jpeg_tables.thumb.iwram.c).

   Sequential pictures whose one scan holds every component are decoded MCU
   by MCU straight onto the screen. Progressive pictures, and sequential ones
   split into several scans, keep all their coefficients in EWRAM until the
   last scan and are then transformed. */
#include "jpeg_internal.h"

/* Coefficients of a buffered picture: a 240 x 160 picture in 4:2:2 or 4:2:0,
   or grey, fits; 4:4:4 at full screen size does not. */
#define COEF_POOL_SIZE 81920
/* 81920 entries of two bytes hold 1280 blocks of 64. A 240 x 160 picture takes 900 blocks in 4:2:0
   and 1200 in 4:2:2, but 1800 in 4:4:4. The word alignment is for jpegZeroWords. */
static int16_t coefPool[COEF_POOL_SIZE] __attribute__((aligned(4))) EWRAM_BSS;
/* An index in coefficients, not bytes: 81920 - 38400 = 43520. A picture of up to 680 blocks
   therefore leaves the spare screen alone. */
#define SPARE_START (COEF_POOL_SIZE - JPEG_SCREEN_WIDTH * JPEG_SCREEN_HEIGHT)
uint16_t* const jpegSpareScreen = (uint16_t*)(coefPool + SPARE_START);
uint32_t jpegSpareScreenOverwritten;
uint16_t* const jpegHeadScreen = (uint16_t*)coefPool;
_Static_assert(JPEG_SCREEN_WIDTH * JPEG_SCREEN_HEIGHT <= SPARE_START,
               "the head and spare screens overlap");
/* Set by prepareBuffered for each buffered picture it accepts, since coefficients are laid out
   from the start of the pool. */
uint32_t jpegHeadScreenOverwritten;

/* State of the one decode under way. jpegDecode clears it at the start, so two decodes cannot
   overlap. */
Decoder jpegDec;
_Static_assert(sizeof jpegDec % 4 == 0, "jpegZeroWords clears whole words");
volatile uint32_t jpegStopRequested;
/* Tables 0 and 1 of each class, the only ones baseline JPEG may use, get the faster memory; 2 and
   3 go to EWRAM. */
static HuffTable tablesInIwram[4];
static HuffTable tablesInEwram[4] EWRAM_BSS;
HuffTable* const jpegHuffTables[2][4] = {
    {&tablesInIwram[0], &tablesInIwram[1], &tablesInEwram[0], &tablesInEwram[1]},
    {&tablesInIwram[2], &tablesInIwram[3], &tablesInEwram[2], &tablesInEwram[3]}};
/* What each table (DC 0 to 3, AC 0 to 3) was last built from, the 16 code
   counts and the symbols as the DHT segment has them, and in the last byte
   1 once it was built. */
#define SOURCE_BUILT (16 + 256)
/* Kept outside jpegDec, so it outlives a decode: a picture with the same Huffman tables as the one
   before needs only a comparison, not a rebuild. */
static uint8_t tableSources[8][SOURCE_BUILT + 1] EWRAM_BSS;

/* Big-endian, as JPEG stores its numbers. Reading by bytes works at odd addresses too; the caller
   makes sure that two bytes are there. */
static uint32_t read16(const uint8_t* p) {
    return ((uint32_t)p[0] << 8) | p[1];
}

/* ---- tables ------------------------------------------------------------- */

static JpegResult readHuffTables(const uint8_t* p, const uint8_t* segEnd) {
    /* One segment may define several tables, so parsing goes on until its bytes are used up. */
    while (p < segEnd) {
        /* One byte of class and index, then the 16 code counts. */
        if (segEnd - p < 17) return JPEG_BAD_TABLE;
        int tableClass = p[0] >> 4, index = p[0] & 15;
        if (tableClass > 1 || index > 3) return JPEG_BAD_TABLE;
        const uint8_t* counts = p + 1;
        int total = 0;
        for (int i = 0; i < 16; ++i) total += counts[i];
        p += 17;
        /* Sixteen byte counts can add up to 4080. The limit of 256 keeps the copy below inside
           tableSources, and the second test keeps the symbols inside the segment. */
        if (total > 256 || segEnd - p < total) return JPEG_BAD_TABLE;
        HuffTable* table = jpegHuffTables[tableClass][index];
        uint8_t* source = tableSources[tableClass * 4 + index];
        int length = 16 + total;
        /* The symbols follow the counts directly, so one comparison covers both. A different
           number of symbols shows up in the counts already, so old bytes beyond length do no harm. */
        if (!source[SOURCE_BUILT] || !jpegSameBytes(source, counts, length)) {
            /* Cleared before the build, so that a table left half made by a failure is not taken
               for a finished one by a later decode. */
            source[SOURCE_BUILT] = 0;
            JpegResult result = jpegBuildHuffTable(table, counts, p);
            if (result != JPEG_OK) return result;
            for (int i = 0; i < length; ++i) source[i] = counts[i];
            source[SOURCE_BUILT] = 1;
        }
        (tableClass ? jpegDec.acDefined : jpegDec.dcDefined)[index] = 1;
        /* Steps over the symbols to the next table; p passed the counts earlier. */
        p += total;
    }
    return JPEG_OK;
}

static JpegResult readQuantTables(const uint8_t* p, const uint8_t* segEnd) {
    while (p < segEnd) {
        int precision = p[0] >> 4, index = p[0] & 15;
        if (precision > 1 || index > 3) return JPEG_BAD_TABLE;
        /* 64 entries of one byte each, or of two with precision 1. Two 8-bit tables in one segment
           take 2 x 65 = 130 bytes. */
        int bytes = precision ? 128 : 64;
        ++p;
        if (segEnd - p < bytes) return JPEG_BAD_TABLE;
        jpegStoreQuantTable(index, p, precision);
        /* Lets readScan refuse a component whose table never came. */
        jpegDec.quantDefined[index] = 1;
        p += bytes;
    }
    return JPEG_OK;
}

/* ---- frame -------------------------------------------------------------- */

/* a / b rounded up, for a >= 0 and b a power of two (every divisor here is
   8 or a sampling factor of 1 or 2), without libgcc's division. */
static int ceilDiv(int a, int b) {
    /* Adds b - 1, then shifts once for each halving of b: ceilDiv(241, 16) makes 256 and shifts
       four times, giving 16. With b = 1 the loop does not run and a comes back unchanged. */
    int result = a + b - 1;
    for (; b > 1; b >>= 1) result >>= 1;
    return result;
}

/* Checks the frame header, takes the component layout from it and works out which part of the
   picture lands where on the screen. It writes to the screen only if the picture leaves a border. */
static JpegResult readFrame(const uint8_t* p, const uint8_t* segEnd, int progressive,
                            JpegInfo* info) {
    if (jpegDec.frameSeen) return JPEG_DAMAGED;
    if (segEnd - p < 6) return JPEG_DAMAGED;
    int precision = p[0];
    jpegDec.height = (int)read16(p + 1);
    jpegDec.width = (int)read16(p + 3);
    jpegDec.ncomp = p[5];
    p += 6;
    /* Filled in before the checks below, so a caller can still tell the size and kind of a picture
       that is refused. */
    if (info) {
        info->width = (uint16_t)jpegDec.width;
        info->height = (uint16_t)jpegDec.height;
        info->components = (uint8_t)jpegDec.ncomp;
        info->progressive = (uint8_t)progressive;
    }
    if (precision != 8) return precision == 12 ? JPEG_PRECISION : JPEG_DAMAGED;
    if (jpegDec.ncomp == 4) return JPEG_CMYK;
    if (jpegDec.ncomp != 1 && jpegDec.ncomp != 3) return JPEG_COMPONENTS;
    /* Each component has three bytes: id, sampling factors, quantisation table. */
    if (segEnd - p < 3 * jpegDec.ncomp) return JPEG_DAMAGED;
    if (jpegDec.width == 0 || jpegDec.height == 0) return JPEG_DAMAGED;
    jpegDec.hmax = jpegDec.vmax = 1;
    int blocksPerMcu = 0;
    for (int i = 0; i < jpegDec.ncomp; ++i, p += 3) {
        Component* c = &jpegDec.comp[i];
        c->id = p[0];
        c->h = p[1] >> 4;
        c->v = p[1] & 15;
        c->tq = p[2];
        /* Scans name their components by id, so two with the same id could not be told apart. */
        for (int j = 0; j < i; ++j)
            if (jpegDec.comp[j].id == c->id) return JPEG_DAMAGED;
        if (c->h < 1 || c->h > 2 || c->v < 1 || c->v > 2) return JPEG_SAMPLING;
        if (c->tq > 3) return JPEG_DAMAGED;
        /* A lone component's scan has one block per MCU whatever its factors. */
        if (jpegDec.ncomp == 1) c->h = c->v = 1;
        if (c->h > jpegDec.hmax) jpegDec.hmax = c->h;
        if (c->v > jpegDec.vmax) jpegDec.vmax = c->v;
        blocksPerMcu += c->h * c->v;
    }
    /* JPEG's own limit for an interleaved MCU. Three components of 2 x 2 make 12 blocks and are
       refused; 4:2:0 makes 4 + 1 + 1 = 6. */
    if (blocksPerMcu > 10) return JPEG_SAMPLING;
    if (jpegDec.width > JPEG_MAX_SIDE || jpegDec.height > JPEG_MAX_SIDE)
        return progressive ? JPEG_PROGRESSIVE_TOO_LARGE : JPEG_TOO_LARGE;
    /* Set only after every check has passed; readScan relies on it for valid components and sizes. */
    jpegDec.frameSeen = 1;
    jpegDec.progressive = progressive;
    /* 8 or 16 pixels a side. The MCU counts are rounded up, so the last column and row may reach
       past the picture's edge. */
    jpegDec.mcuW = 8 * jpegDec.hmax;
    jpegDec.mcuH = 8 * jpegDec.vmax;
    jpegDec.mcusX = ceilDiv(jpegDec.width, jpegDec.mcuW);
    jpegDec.mcusY = ceilDiv(jpegDec.height, jpegDec.mcuH);

    /* A picture 100 wide starts at dstX 70 and shows all 100 columns; one 1000 wide starts at srcX
       380 and shows 240. Of srcX and dstX at least one is zero. The height works the same way. */
    if (jpegDec.width <= JPEG_SCREEN_WIDTH) {
        jpegDec.srcX = 0;
        jpegDec.dstX = (JPEG_SCREEN_WIDTH - jpegDec.width) / 2;
        jpegDec.visW = jpegDec.width;
    } else {
        jpegDec.srcX = (jpegDec.width - JPEG_SCREEN_WIDTH) / 2;
        jpegDec.dstX = 0;
        jpegDec.visW = JPEG_SCREEN_WIDTH;
    }
    if (jpegDec.height <= JPEG_SCREEN_HEIGHT) {
        jpegDec.srcY = 0;
        jpegDec.dstY = (JPEG_SCREEN_HEIGHT - jpegDec.height) / 2;
        jpegDec.visH = jpegDec.height;
    } else {
        jpegDec.srcY = (jpegDec.height - JPEG_SCREEN_HEIGHT) / 2;
        jpegDec.dstY = 0;
        jpegDec.visH = JPEG_SCREEN_HEIGHT;
    }
    /* Only a picture that leaves a border needs the black; a larger one covers every pixel itself.
       Two bytes per pixel make 76,800 bytes. */
    if (jpegDec.visW < JPEG_SCREEN_WIDTH || jpegDec.visH < JPEG_SCREEN_HEIGHT)
        jpegZeroWords(jpegDec.screen, JPEG_SCREEN_WIDTH * JPEG_SCREEN_HEIGHT * 2);
    return JPEG_OK;
}

/* ---- colours ------------------------------------------------------------ */

/* APP0 and APP14 as libjpeg reads them: a JFIF segment has at least 14
   bytes ("JFIF" and a zero first), an Adobe one at least 12, the transform
   in its twelfth. */
static void readAppSegment(int marker, const uint8_t* p, const uint8_t* segEnd) {
    /* The five bytes compared include the string's closing zero; for "Adobe" below they are just
       the letters. */
    if (marker == 0xE0 && segEnd - p >= 14 && jpegSameBytes(p, (const uint8_t*)"JFIF", 5)) {
        jpegDec.sawJfif = 1;
    } else if (marker == 0xEE && segEnd - p >= 12 && jpegSameBytes(p, (const uint8_t*)"Adobe", 5)) {
        jpegDec.sawAdobe = 1;
        jpegDec.adobeTransform = p[11];
    }
}

/* libjpeg's rule for three components, so that a picture shows in the
   colours the desktop gives it: JFIF means YCbCr; else an Adobe segment's
   transform 0 means RGB and any other YCbCr; else the component ids 'R',
   'G', 'B' mean RGB. */
static int componentsAreRgb(void) {
    /* JFIF is tested first, so a file with both segments counts as YCbCr even if its Adobe
       transform is 0. */
    if (jpegDec.ncomp != 3 || jpegDec.sawJfif) return 0;
    if (jpegDec.sawAdobe) return jpegDec.adobeTransform == 0;
    return jpegDec.comp[0].id == 'R' && jpegDec.comp[1].id == 'G' && jpegDec.comp[2].id == 'B';
}

/* ---- scans -------------------------------------------------------------- */

static JpegResult readScan(const uint8_t* p, const uint8_t* segEnd, Scan* scan) {
    if (!jpegDec.frameSeen) return JPEG_DAMAGED;
    if (segEnd - p < 1) return JPEG_DAMAGED;
    scan->count = p[0];
    ++p;
    /* Two bytes per component and three for the spectral and bit parameters must remain: 9 for a
       scan of three components. */
    if (scan->count < 1 || scan->count > jpegDec.ncomp || segEnd - p < 2 * scan->count + 3)
        return JPEG_DAMAGED;
    for (int i = 0; i < scan->count; ++i, p += 2) {
        Component* found = 0;
        for (int j = 0; j < jpegDec.ncomp; ++j)
            if (jpegDec.comp[j].id == p[0]) found = &jpegDec.comp[j];
        if (!found) return JPEG_DAMAGED;
        for (int j = 0; j < i; ++j)
            if (scan->comp[j] == found) return JPEG_DAMAGED;
        /* Kept in the shared component, so each scan that names it replaces the choice of the scan
           before. */
        found->dcTable = p[1] >> 4;
        found->acTable = p[1] & 15;
        if (found->dcTable > 3 || found->acTable > 3) return JPEG_DAMAGED;
        scan->comp[i] = found;
    }
    scan->ss = p[0];
    scan->se = p[1];
    scan->ah = p[2] >> 4;
    scan->al = p[2] & 15;
    /* A progressive scan carries either the DC coefficient alone or a band of AC coefficients of a
       single component. A refining scan adds exactly one bit, so ah = 2 demands al = 1.
       decodeBufferedBlock picks its decoder on the strength of these rules. */
    if (jpegDec.progressive) {
        if (scan->ss > scan->se || scan->se > 63) return JPEG_DAMAGED;
        if (scan->ss == 0 && scan->se != 0) return JPEG_DAMAGED;
        if (scan->ss > 0 && scan->count != 1) return JPEG_DAMAGED;
        if (scan->ah != 0 && scan->al != scan->ah - 1) return JPEG_DAMAGED;
        if (scan->al > 13) return JPEG_DAMAGED;
    } else {
        /* A sequential scan always covers the whole block at full precision, so the bytes in the
           file are overruled. */
        scan->ss = 0;
        scan->se = 63;
        scan->ah = scan->al = 0;
    }
    /* Refining DC reads no Huffman codes, so it needs no DC table. A progressive scan of 1 to 5
       needs only the AC table, a sequential one needs both. */
    int needDc = scan->ss == 0 && scan->ah == 0;
    int needAc = scan->se > 0;
    for (int i = 0; i < scan->count; ++i) {
        Component* c = scan->comp[i];
        if (!jpegDec.quantDefined[c->tq]) return JPEG_MISSING_TABLE;
        if (needDc && !jpegDec.dcDefined[c->dcTable]) return JPEG_MISSING_TABLE;
        if (needAc && !jpegDec.acDefined[c->acTable]) return JPEG_MISSING_TABLE;
        /* DC values are coded as differences, and the prediction starts from zero in every scan. */
        c->pred = 0;
    }
    return JPEG_OK;
}

/* Gives each component its stretch of coefPool, one after the other, and claims the screens that
   lie there. Runs once per picture, before the first buffered scan. */
static JpegResult prepareBuffered(void) {
    int32_t total = 0;
    for (int i = 0; i < jpegDec.ncomp; ++i) {
        Component* c = &jpegDec.comp[i];
        /* Counts whole MCUs, padding included, so interleaved scans stay inside the component's
           stretch. This is also the row stride for every later block index. */
        c->blocksW = jpegDec.mcusX * c->h;
        c->blocksH = jpegDec.mcusY * c->v;
        int32_t blocks = c->blocksW * c->blocksH;
        /* Compared in blocks. For 4:4:4 at 240 x 160, two components take 600 each; 80 remain and
           the third is refused. */
        if (blocks > COEF_POOL_SIZE / 64 - total / 64)
            return jpegDec.progressive ? JPEG_PROGRESSIVE_TOO_LARGE : JPEG_TOO_LARGE;
        c->coefs = coefPool + total;
        total += blocks * 64;
    }
    /* Both refusals come before the pool is touched, so a picture being drawn into the pool is not
       mixed with coefficients. The head screen is needed by every buffered picture, the spare one
       only above 680 blocks. */
    if (jpegDec.screen == jpegHeadScreen) return JPEG_NO_ROOM;
    if (total > SPARE_START) {
        if (jpegDec.screen == jpegSpareScreen) return JPEG_NO_ROOM;
        jpegSpareScreenOverwritten = 1;
    }
    jpegHeadScreenOverwritten = 1;
    /* Needed because a scan need not write every coefficient, and progressive scans build on what
       earlier ones left. */
    jpegZeroWords(coefPool, (uint32_t)total * 2);
    jpegDec.buffered = 1;
    return JPEG_OK;
}

/* Picks the decoder for one block from the scan's parameters. A scan of 1 to 5 with ah = 0 goes to
   jpegDecodeAcFirst; a later one with ah = 2, al = 1 goes to jpegDecodeAcRefine. */
static int decodeBufferedBlock(const Scan* scan, Component* c, int16_t* block, uint32_t* eobrun) {
    if (!jpegDec.progressive)
        return jpegDecodeBlock(block, jpegHuffTables[0][c->dcTable], jpegHuffTables[1][c->acTable],
                               &c->pred) < 0
                   ? JPEG_DAMAGED
                   : JPEG_OK;
    /* readScan has made sure that se is 0 here too, so this is a pure DC scan. */
    if (scan->ss == 0) {
        if (scan->ah == 0)
            return jpegDecodeDcFirst(block, jpegHuffTables[0][c->dcTable], &c->pred, scan->al);
        return jpegDecodeDcRefine(block, scan->al);
    }
    if (scan->ah == 0)
        return jpegDecodeAcFirst(block, jpegHuffTables[1][c->acTable], scan->ss, scan->se, scan->al,
                                 eobrun);
    return jpegDecodeAcRefine(block, jpegHuffTables[1][c->acTable], scan->ss, scan->se, scan->al,
                              eobrun);
}

static JpegResult decodeBufferedScan(Scan* scan) {
    /* Starts at the full interval because no restart marker precedes the first MCU. eobrun lives
       outside the loops since a run of ended blocks can stretch over many blocks. */
    uint32_t untilRestart = jpegDec.restartInterval, eobrun = 0;
    int rows, cols;
    Component* single = scan->count == 1 ? scan->comp[0] : 0;
    if (single) {
        /* A scan of one component covers only its own blocks, in raster order. */
        cols = ceilDiv(ceilDiv(jpegDec.width * single->h, jpegDec.hmax), 8);
        rows = ceilDiv(ceilDiv(jpegDec.height * single->v, jpegDec.vmax), 8);
    } else {
        cols = jpegDec.mcusX;
        rows = jpegDec.mcusY;
    }
    for (int row = 0; row < rows; ++row) {
        if (jpegStopRequested) return JPEG_STOPPED;
        for (int col = 0; col < cols; ++col) {
            if (jpegDec.restartInterval) {
                /* Tested before an MCU, not after one, so no marker is expected behind the last.
                   With an interval of 4 the first restart comes before MCU 4, counted from 0. In a
                   scan of one component each block counts as an MCU. */
                if (untilRestart == 0) {
                    JpegResult result = jpegRestart(scan, &eobrun);
                    if (result != JPEG_OK) return result;
                    untilRestart = jpegDec.restartInterval;
                }
                --untilRestart;
            }
            if (single) {
                /* Steps by blocksW, not cols, as the stored rows include the padding blocks. */
                int16_t* block = single->coefs + (row * single->blocksW + col) * 64;
                if (decodeBufferedBlock(scan, single, block, &eobrun) != JPEG_OK)
                    return JPEG_DAMAGED;
            } else {
                for (int i = 0; i < scan->count; ++i) {
                    Component* c = scan->comp[i];
                    for (int v = 0; v < c->v; ++v) {
                        for (int h = 0; h < c->h; ++h) {
                            /* MCU row and column scaled by the sampling factors, plus the place
                               within the MCU. With 2 x 2 factors, row 1, col 2, v = 1, h = 0 gives
                               block row 3, block column 4. */
                            int16_t* block =
                                c->coefs + ((row * c->v + v) * c->blocksW + col * c->h + h) * 64;
                            if (decodeBufferedBlock(scan, c, block, &eobrun) != JPEG_OK)
                                return JPEG_DAMAGED;
                        }
                    }
                }
            }
            /* Checked after each MCU, so a scan that has run out of data ends here instead of
               going on through all the remaining MCUs. */
            if (jpegBits.zeroBytes > BITS_MAX_ZERO_BYTES) return JPEG_TRUNCATED;
        }
    }
    return JPEG_OK;
}

/* Transforms the stored coefficients MCU by MCU and draws them, once all scans are in. */
static JpegResult outputBuffered(void) {
    ColorJob job;
    jpegPrepareColorJob(&job);
    JpegResult result = JPEG_OK;
    for (int my = 0; my < jpegDec.mcusY; ++my) {
        /* Leaves by break, not return, so that the clearing at the end still happens. */
        if (jpegStopRequested) {
            result = JPEG_STOPPED;
            break;
        }
        for (int mx = 0; mx < jpegDec.mcusX; ++mx) {
            int x0, y0, w, h;
            /* MCUs wholly outside the shown part are skipped before the costly transform; the
               rectangle itself is not used here. */
            if (!jpegVisiblePart(mx, my, &x0, &y0, &w, &h)) continue;
            for (int i = 0; i < jpegDec.ncomp; ++i) {
                Component* c = &jpegDec.comp[i];
                for (int v = 0; v < c->v; ++v)
                    for (int hh = 0; hh < c->h; ++hh) {
                        const int16_t* block =
                            c->coefs + ((my * c->v + v) * c->blocksW + mx * c->h + hh) * 64;
                        /* The stored block stays as it is; the dequantised values go to
                           jpegBlockCoefs, and the masks are passed on to the IDCT. */
                        uint32_t masks =
                            jpegDequantBlock(block, jpegDec.quantScaled[c->tq], jpegBlockCoefs);
                        /* Each block goes to its place in the component's plane: with a stride of
                           16, v = 1 and hh = 1 start at 8 * 16 + 8 = 136. */
                        jpegIdct(jpegBlockCoefs, jpegMcuPlanes[i] + v * 8 * job.stride[i] + hh * 8,
                                 job.stride[i], masks);
                    }
            }
            /* Comes after the loop over components because the colours of a pixel need all planes
               of the MCU. */
            jpegOutputMcu(&job, mx, my);
        }
    }
    /* The streamed decoder expects the block cleared, even after a stop. */
    jpegClearBlock(jpegBlockCoefs, 64);
    return result;
}

/* ---- markers ------------------------------------------------------------ */

/* Finds the next marker from jpegDec.pos on, passing over stray bytes and fill
   bytes; 0 at the end of the data. */
static int nextMarker(void) {
    const uint8_t* p = jpegDec.pos;
    while (p + 1 < jpegDec.end) {
        /* FF 00 is a data byte FF inside a scan and FF FF is fill. Moving on by one byte lets the
           second FF of a fill pair begin the marker. */
        if (p[0] == 0xFF && p[1] != 0x00 && p[1] != 0xFF) {
            jpegDec.pos = p + 2;
            return p[1];
        }
        ++p;
    }
    /* Nothing is left to search, so a further call returns 0 as well. */
    jpegDec.pos = jpegDec.end;
    return 0;
}

JpegResult jpegDecode(const uint8_t* data, uint32_t size, uint16_t* screen, JpegInfo* info) {
    /* The tables of the block decoder and the IDCT, which the assembly
       leaves to its callers. */
    jpegMakeQuantMasks();
    jpegMakeSampleClamp();
    /* Forgets which tables are defined, so a picture cannot use those of the one before, although
       the built Huffman tables stay in memory for reuse. */
    jpegZeroWords(&jpegDec, sizeof jpegDec);
    jpegDec.screen = screen;
    /* Zeroed first, so info holds no stale facts if the header is never reached. */
    if (info) {
        info->width = info->height = 0;
        info->components = info->progressive = 0;
    }
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return JPEG_NOT_JPEG;
    jpegDec.end = data + size;
    jpegDec.pos = data + 2;
    for (;;) {
        if (jpegStopRequested) return JPEG_STOPPED;
        int marker = nextMarker();
        /* scansDone counts only scans decoded to their end. Without one, an end marker means
           damaged data and running out of bytes means a truncated file. */
        if (marker == 0 || marker == 0xD9) {
            /* A progressive picture whose last scans are missing still shows
               what the earlier ones brought. */
            if (jpegDec.buffered && jpegDec.scansDone) return outputBuffered();
            return marker ? JPEG_DAMAGED : JPEG_TRUNCATED;
        }
        /* Restart markers, TEM and a repeated SOI have no length field, so the bytes after them
           must not be read as one. */
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01 || marker == 0xD8) continue;
        if (jpegDec.end - jpegDec.pos < 2) return JPEG_TRUNCATED;
        /* The length counts its own two bytes: 67 means 65 bytes of content. */
        uint32_t length = read16(jpegDec.pos);
        if (length < 2) return JPEG_DAMAGED;
        if ((uint32_t)(jpegDec.end - jpegDec.pos) < length) return JPEG_TRUNCATED;
        const uint8_t* p = jpegDec.pos + 2;
        const uint8_t* segEnd = jpegDec.pos + length;
        /* Moved on before the segment is parsed, so an ignored one is skipped whole; a buffered
           scan sets pos again below. */
        jpegDec.pos = segEnd;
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
                /* Zero turns restarts off. The value holds for the scans that follow until another
                   DRI segment changes it. */
                jpegDec.restartInterval = read16(p);
                break;
            case 0xDA: {
                Scan scan;
                result = readScan(p, segEnd, &scan);
                if (result != JPEG_OK) return result;
                /* Markers after the first scan do not change the colours. */
                if (!jpegDec.buffered && jpegDec.scansDone == 0)
                    jpegDec.rgb = (uint8_t)componentsAreRgb();
                /* The streamed path keeps no coefficients, so it needs every component in this one
                   sequential scan. Its result is final: markers after the scan are not read. */
                if (!jpegDec.buffered && !jpegDec.progressive && scan.count == jpegDec.ncomp &&
                    jpegDec.scansDone == 0) {
                    jpegStartBits(segEnd);
                    return jpegDecodeStreamedScan(&scan);
                }
                /* Only the first buffered scan sets up the pool; doing it again would wipe what
                   earlier scans brought. */
                if (!jpegDec.buffered) {
                    result = prepareBuffered();
                    if (result != JPEG_OK) return result;
                }
                /* The entropy-coded data begins right behind the scan header. */
                jpegStartBits(segEnd);
                result = decodeBufferedScan(&scan);
                if (result != JPEG_OK) return result;
                ++jpegDec.scansDone;
                /* The marker search resumes where the bit reader stopped; nextMarker passes over
                   any scan bytes left. */
                jpegDec.pos = jpegBits.ptr;
                break;
            }
            case 0xE0:
            case 0xEE:
                readAppSegment(marker, p, segEnd);
                break;
            default:
                break; /* other APPn, COM and the rest carry nothing we need */
        }
        if (result != JPEG_OK) return result;
    }
}

/* What each result says, by its value. */
static const char* const resultTexts[] = {
    [JPEG_OK] = "shown",
    [JPEG_NOT_JPEG] = "not a JPEG picture",
    [JPEG_TRUNCATED] = "JPEG data cut short",
    [JPEG_DAMAGED] = "damaged JPEG data",
    [JPEG_BAD_TABLE] = "bad JPEG table",
    [JPEG_MISSING_TABLE] = "JPEG table missing",
    [JPEG_ARITHMETIC] = "arithmetic-coded JPEG not supported",
    [JPEG_LOSSLESS] = "lossless JPEG not supported",
    [JPEG_HIERARCHICAL] = "hierarchical JPEG not supported",
    [JPEG_PRECISION] = "12-bit JPEG not supported",
    [JPEG_CMYK] = "CMYK JPEG not supported",
    [JPEG_COMPONENTS] = "JPEG colour format not supported",
    [JPEG_SAMPLING] = "JPEG sampling not supported",
    [JPEG_TOO_LARGE] = "JPEG too large",
    [JPEG_PROGRESSIVE_TOO_LARGE] = "progressive JPEG too large",
    [JPEG_STOPPED] = "decode stopped",
    [JPEG_NO_ROOM] = "no room on this screen",
};
/* The array is as long as its highest index, so this catches a result added at the end without a
   text. A gap in the middle would pass and leave a null pointer. */
_Static_assert(sizeof resultTexts / sizeof resultTexts[0] == JPEG_RESULT_COUNT,
               "a text for every JpegResult");

const char* jpegResultText(JpegResult result) {
    /* The cast turns a negative value into a huge one, so one comparison guards both ends of the
       array. */
    return (uint32_t)result < JPEG_RESULT_COUNT ? resultTexts[result] : "unknown result";
}
