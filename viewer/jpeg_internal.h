#ifndef PICARTA_VIEWER_JPEG_INTERNAL_H
#define PICARTA_VIEWER_JPEG_INTERNAL_H
/* What the marker parser (jpeg.c, Thumb) shares with the hot loops
   (jpeg_*.iwram.c and jpeg_*.iwram.s, in IWRAM). */

#include <stdint.h>

#include "jpeg.h"
#include "viewer_port.h"

#ifdef __cplusplus
extern "C" {
#endif

#define HUFF_FAST_BITS 8 /* the look-up below reads the next 8 bits */

/* A look-up entry's fields (HuffTable.lookup). */
#define HUFF_BITS(entry) ((entry)&15)               /* the bits it takes */
#define HUFF_STEP(entry) (((entry) >> 4) & 15)      /* run + 1 */
#define HUFF_LENGTH(entry) (((entry) >> 8) & 15)    /* the code's length */
#define HUFF_SYMBOL(entry) (((entry) >> 12) & 0xFF) /* the code's symbol */
#define HUFF_VALUE(entry) ((entry) >> 20)           /* signed */

typedef struct {
    /* Indexed by the next 8 bits, for a code of at most 8 bits: value <<
       20 | symbol << 12 | code length << 8 | (run + 1) << 4 | bits taken.
       When the code and its value bits fit in the 8 bits together (a
       whole coefficient of an AC table, or a DC table's difference) the
       entry holds the value (never 0), run + 1 (the step from just past
       the last coefficient to just past this one; runs of 15 do not fit)
       and the bits of both; else the value and step are 0 and the bits
       taken are the code's. So the end of block, and a DC difference of 0,
       are entries below 1 << 12. 0 for a longer code (or none): the slower
       path decodes it with limit and delta. First, so that the hot loop
       reaches it without an offset. */
    int32_t lookup[256];
    /* Codes of length l, left-aligned to 16 bits, are below limit[l]. */
    uint32_t limit[17];
    /* symbols[(code >> (16 - l)) + delta[l]] for a code of length l. */
    int32_t delta[17];
    uint8_t symbols[256];
} HuffTable;

/* Builds a table from the 16 code counts per length and the symbols of a
   DHT segment; JPEG_BAD_TABLE when the counts give more codes than fit. */
IWRAM_CODE JpegResult jpegBuildHuffTable(HuffTable* table, const uint8_t* counts,
                                       const uint8_t* symbols);

/* Reads entropy-coded bytes, removing stuffed zero bytes. At a marker or at
   the end of the data it stops and feeds zero bits, counting them, so a
   damaged scan always ends. */
typedef struct {
    const uint8_t* ptr;
    const uint8_t* end;
    uint32_t bits; /* next bits, left-aligned */
    int32_t count; /* valid bits in 'bits' */
    int32_t stalled;
    int32_t zeroBytes; /* zero bytes fed after a marker or the end */
} BitReader;

/* A real scan never needs more than the bytes of the bit buffer past its
   data; more zero bytes than this mean the data was cut short. */
#define BITS_MAX_ZERO_BYTES 8

extern BitReader jpegBits;

/* Sequential blocks are decoded by three pieces of code, each for a reason.
   jpeg_block.iwram.s (jpegDecodeMcuBlocks, jpegDecodeMcuRun) decodes the
   pictures whose one scan holds every component, those our builder writes, straight into
   scaled coefficients with the bit reader in registers: the handheld's
   decode times are made there. host/jpeg_block.c is its twin in C, the
   same results for every stream, damaged ones too: the host (the unit
   tests, the desktop's check of each picture and its screens as the
   handheld shows them) runs it, and the emulator tests hold the assembly
   to it. jpegDecodeBlock below takes the blocks of a sequential picture in
   several scans into the coefficient buffer, quantised as a progressive
   picture's are, to be transformed after the last scan: such pictures are
   rare, so it is small Thumb code beside the progressive decoders. */

/* Entropy decoding of one block into quantised coefficients in natural
   order; each returns JPEG_OK or JPEG_DAMAGED, except jpegDecodeBlock:
   the block's extent (1 + the zig-zag index of its last coefficient
   written, 1 to 64), or -1 for damaged data. */
IWRAM_CODE int jpegDecodeBlock(int16_t* coef, const HuffTable* dc, const HuffTable* ac,
                               int32_t* pred);
IWRAM_CODE int jpegDecodeDcFirst(int16_t* coef, const HuffTable* dc, int32_t* pred, int al);
IWRAM_CODE int jpegDecodeDcRefine(int16_t* coef, int al);
IWRAM_CODE int jpegDecodeAcFirst(int16_t* coef, const HuffTable* ac, int ss, int se, int al,
                                 uint32_t* eobrun);
IWRAM_CODE int jpegDecodeAcRefine(int16_t* coef, const HuffTable* ac, int ss, int se, int al,
                                  uint32_t* eobrun);

/* Where natural coefficient n = 8 row + column of a dequantised block goes.
   On the GBA blocks are held by columns (8 column + row), so that the
   IDCT's first pass (jpeg_idct.iwram.s) loads a column with one LDM; the
   host's C IDCT takes them in natural order. */
#ifdef PICARTA_GBA
#define JPEG_BLOCK_PLACE(n) ((((n)&7) << 3) | ((n) >> 3))
#else
#define JPEG_BLOCK_PLACE(n) (n)
#endif

/* Fractional bits of the scaled quantisation values. */
#define IDCT_FRACTION_BITS 10
/* The IDCT's outputs are shifted right by IDCT_OUT_SHIFT; dequantised
   blocks carry IDCT_OUT_BIAS (the level shift of 128 and the rounding) in
   their DC coefficient, so that the transform adds it nowhere. */
#define IDCT_OUT_SHIFT (IDCT_FRACTION_BITS + 3)
#define IDCT_OUT_BIAS ((128u << IDCT_OUT_SHIFT) + (1u << (IDCT_OUT_SHIFT - 1)))

/* The quantisation table (natural order) with the IDCT's scale factors
   and `factor` (16-bit fixed point) folded in, as the IDCT's coefficients
   need it: the samples come out as 128 + factor (sample - 128). */
IWRAM_CODE void jpegScaleQuant(const uint16_t* quant, uint32_t* scaled, uint32_t factor);
#define JPEG_SCALE_ONE 65536u
/* The screen has 31 steps from black to white where the samples have 255:
   the decoder scales its samples by 248 / 255 (about 128), so that the
   colour conversion's cut to the top 5 bits of 8, after its dither, lands
   on the screen's steps (jpeg_color.iwram.c). */
#define JPEG_SCREEN_SCALE 63738u /* 248 / 255 */

/* Which parts of a block hold non-zero coefficients: bit c for column c,
   bit 8 + c for column c below row 0, bit 16 + r for row r. */
#define JPEG_MASK_BITS(natural)                                               \
    ((1u << ((natural)&7)) | ((natural) >= 8 ? 0x100u << ((natural)&7) : 0) | \
     (0x10000u << ((natural) >> 3)))

/* What the block loop needs of each block of an MCU, found once a scan,
   in the order the MCU holds them (at most 10, as the parser checks). On
   the GBA jpeg_block.iwram.s reads it, in this order. */
typedef struct {
    const uint32_t (*quantMasks)[2];
    const HuffTable* dc;
    const HuffTable* ac;
    int32_t* pred;
    uint8_t* out;
    int32_t stride;
} BlockJob;
#ifdef PICARTA_GBA
_Static_assert(sizeof(BlockJob) == 24, "jpeg_block.iwram.s reads BlockJob as six words");
#endif

/* Each block of the jobs decoded into jpegBlockCoefs, then through the
   IDCT into its place when visible, and left zero; 0, or -1 at a damaged
   block, left for the caller to clear. jpeg_block.iwram.s on the GBA,
   host/jpeg_block.c on the host. */
int jpegDecodeMcuBlocks(const BlockJob* jobs, const BlockJob* end, int visible);
/* count MCUs side by side, each on screen, whole and 4:2:0 (whole420):
   each MCU's blocks as jpegDecodeMcuBlocks does, then its colours by
   jpegColor420Mcu to destination, 16 pixels further for the next. Before
   every MCU but the first, jpegStopRequested ends the run. The number of
   MCUs done, or -1 at a damaged block, left for the caller to clear. */
int jpegDecodeMcuRun(const BlockJob* jobs, const BlockJob* end, int count, uint16_t* destination);

/* The host's block decoder (host/jpeg_block.c), which jpegDecodeMcuBlocks
   calls there: sequential block decoding straight into dequantised, scaled
   coefficients (at JPEG_BLOCK_PLACE, the bias in the DC term) with the
   block's entries of jpegQuantMasks; sets *masks to the block's parts.
   Returns the extent (a zig-zag position past every coefficient written, 1
   to 64) or -1 for damaged data. The block must be zero. */
int jpegDecodeBlockScaled(int32_t* coef, const uint32_t (*quantMasks)[2], const HuffTable* dc,
                          const HuffTable* ac, int32_t* pred, uint32_t* masks);

/* Inverse DCT of one block of dequantised, scaled coefficients (at
   JPEG_BLOCK_PLACE) into 8 x 8 samples; out and stride are multiples of 4. masks tells
   which coefficients may be non-zero (JPEG_MASK_BITS); the rest must be. On
   the GBA (jpeg_idct.iwram.s) jpegMakeSampleClamp must have been run, and the
   block is left zero. */
IWRAM_CODE void jpegIdct(int32_t* coef, uint8_t* out, int stride, uint32_t masks);
/* The IDCT's clamp table: clamp(i, 0, 255) for i in [0, 640), 0 above
   (for -384 to -1), indexed by bits 13 to 22 of an output. */
extern uint8_t jpegSampleClamp[1024];
/* Makes jpegSampleClamp, once. */
void jpegMakeSampleClamp(void);
/* Dequantises and scales a block of quantised coefficients (natural order)
   with a scaled table into their JPEG_BLOCK_PLACEs, the bias in the DC
   term; returns its masks (row 0 and column 0 always). */
IWRAM_CODE uint32_t jpegDequantBlock(const int16_t* coef, const uint32_t* quant, int32_t* out);
/* Zeroes the coefficients at zig-zag positions below extent. */
IWRAM_CODE void jpegClearBlock(int32_t* coef, int extent);
/* Zeroes the rows of a block that masks (JPEG_MASK_BITS) says may be
   non-zero. */
IWRAM_CODE void jpegClearRows(int32_t* coef, uint32_t masks);
/* Zeroes bytes (a multiple of 4) from the word-aligned start on: the
   decoder's state, tables and borders for each picture. */
IWRAM_CODE void jpegZeroWords(void* start, uint32_t bytes);

typedef struct {
    const uint8_t* plane[3]; /* MCU samples per component */
    int32_t stride[3];
    uint8_t hshift[3], vshift[3]; /* 1 where the component has half the samples */
    int32_t components;           /* 1 or 3 */
    int32_t rgb;                  /* three components that are red, green and blue */
    int32_t whole420;             /* 4:2:0 YCbCr in the decoder's own MCU layout */
} ColorJob;

/* Converts the w x h pixels at (x0, y0) of the MCU to BGR555 at dst (rows
   JPEG_SCREEN_WIDTH apart), with chroma replicated from the nearest sample
   and an ordered dither by the pixels' places in the picture. */
IWRAM_CODE void jpegColor(const ColorJob* job, int x0, int y0, int w, int h, uint16_t* dst);
/* Sets job->whole420 from the rest of the job, and makes the colour tables. */
IWRAM_CODE void jpegColorPrepare(ColorJob* job);
/* A whole 16 x 16 MCU of a whole420 job to dst (word aligned), the same
   pixels as jpegColor; lum at a multiple of 256, as jpegMcuPlanes is, and
   tables jpegChromaTables. jpeg_color.iwram.s on the GBA, through
   jpegColor on the host (host/jpeg_color.c). */
void jpegColor420Mcu(const uint8_t* lum, const uint8_t* chroma, uint16_t* dst,
                     const int32_t* tables);
extern int32_t jpegChromaTables[512];

extern const uint8_t jpegZigzag[64]; /* natural index of the k-th coefficient */
/* For each quantisation table and the k-th coefficient, side by side so
   that one LDM loads both: [0] the scaled quantisation value (written with
   the table), [1] the coefficient's JPEG_MASK_BITS with its
   JPEG_BLOCK_PLACE << 26 (made by jpegMakeQuantMasks, from jpegDecode
   and by the host's block decoder itself). Past 63, up to
   the furthest a run of zeros can reach, entries name coefficient 63 and no
   parts: jpeg_block.iwram.s stores a coefficient before it finds the block
   damaged. */
#define JPEG_QUANT_MASKS (64 + 15)
extern uint32_t jpegQuantMasks[4][JPEG_QUANT_MASKS][2];
/* Makes the masks of jpegQuantMasks, once. */
void jpegMakeQuantMasks(void);
/* Quantisation table index from its 64 values at p (zig-zag order, 16 bits
   each when precision is 1), in natural order and scaled for the IDCT into
   jpegDec, and scaled in zig-zag order into jpegQuantMasks. */
IWRAM_CODE void jpegStoreQuantTable(int index, const uint8_t* p, int precision);
/* Whether the n bytes at a and b are the same. */
IWRAM_CODE int jpegSameBytes(const uint8_t* a, const uint8_t* b, int n);
/* The bit reader's careful refill on jpegBits, for a 0xFF byte (stuffed
   zero or marker) or the end of the data: at least 25 bits after it. */
IWRAM_HELPER __attribute__((noinline)) void jpegRefillSlowly(void);

/* ---- the decoder's state, shared by jpeg.c and jpeg_scan.iwram.c ---- */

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
    uint8_t quantDefined[4];
    uint8_t dcDefined[4], acDefined[4];
    int frameSeen, progressive, buffered, scansDone;
    int width, height, ncomp, hmax, vmax, mcuW, mcuH, mcusX, mcusY;
    Component comp[3];
    uint32_t restartInterval;
    /* What the APP0 (JFIF) and APP14 (Adobe) segments before the first scan
       say of three components' colours, and the outcome: red, green and
       blue as they are, or YCbCr. */
    uint8_t sawJfif, sawAdobe, adobeTransform, rgb;
    /* the visible part of the picture and where it goes on the screen */
    int srcX, srcY, dstX, dstY, visW, visH;
    uint16_t* screen;
} Decoder;

/* One scan. */
typedef struct {
    int count;
    Component* comp[3];
    int ss, se, ah, al;
} Scan;

extern Decoder jpegDec;
/* The Huffman tables stay from one picture to the next (most streams bring
   the same ones again). Tables 0 and 1 of each class, the ones encoders
   use, are in IWRAM (DC 0, DC 1, AC 0, AC 1); tables 2 and 3 in EWRAM. */
extern HuffTable* const jpegHuffTables[2][4]; /* [DC 0 or AC 1][the table's index] */

/* The streamed block (kept zero between blocks) and one MCU's samples. */
extern int32_t jpegBlockCoefs[64];
extern uint8_t jpegMcuPlanes[3][256];

/* The colour job for this picture's MCUs; also makes the tables of the
   block decoder and the IDCT. */
IWRAM_CODE void jpegPrepareColorJob(ColorJob* job);
/* The part of MCU (mx, my) that is on the screen; false when none is. */
IWRAM_CODE int jpegVisiblePart(int mx, int my, int* x0, int* y0, int* w, int* h);
IWRAM_CODE void jpegOutputMcu(const ColorJob* job, int mx, int my);
/* Starts the bit reader at p, reading up to the end of the stream. */
IWRAM_CODE void jpegStartBits(const uint8_t* p);
IWRAM_CODE JpegResult jpegRestart(Scan* scan, uint32_t* eobrun);
/* Decodes a sequential scan that holds every component onto the screen. */
IWRAM_CODE JpegResult jpegDecodeStreamedScan(Scan* scan);

#ifdef __cplusplus
}
#endif

#endif
