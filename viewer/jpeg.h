#ifndef PICARTA_VIEWER_JPEG_H
#define PICARTA_VIEWER_JPEG_H
/* The viewer's JPEG decoder: baseline, extended sequential and progressive
   Huffman JPEG with 8-bit samples, grey or YCbCr, sampling factors 1 and 2.
   It reads only the given bytes and never runs without end on damaged data. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define JPEG_SCREEN_WIDTH 240
#define JPEG_SCREEN_HEIGHT 160

typedef enum {
    JPEG_OK = 0,
    JPEG_NOT_JPEG,
    JPEG_TRUNCATED,
    JPEG_DAMAGED,
    JPEG_BAD_TABLE,
    JPEG_MISSING_TABLE,
    JPEG_ARITHMETIC,
    JPEG_LOSSLESS,
    JPEG_HIERARCHICAL,
    JPEG_PRECISION,
    JPEG_CMYK,
    JPEG_COMPONENTS,
    JPEG_SAMPLING,
    JPEG_TOO_LARGE,
    JPEG_PROGRESSIVE_TOO_LARGE,
    JPEG_STOPPED,
    JPEG_NO_ROOM, /* onto jpegSpareScreen or jpegHeadScreen, a picture that needs its bytes */
    JPEG_RESULT_COUNT
} JpegResult;

typedef struct {
    uint16_t width, height;
    uint8_t components;
    uint8_t progressive;
} JpegInfo;

/* Pictures larger than this on either side are refused: decoding them would
   take many seconds for a picture whose centre is all that is shown. */
#define JPEG_MAX_SIDE 2048

/* Decodes the stream data[0..size) onto screen, 240 x 160 pixels of BGR555,
   rows top first: a smaller picture is centred on black, a larger one shows
   its centre. info (may be null) receives the frame header's facts when
   the header was read. On failure the screen holds an unfinished picture. */
JpegResult jpegDecode(const uint8_t* data, uint32_t size, uint16_t* screen, JpegInfo* info);

/* Set (by an interrupt handler, say) to make a decode under way give up
   soon with JPEG_STOPPED: before the next MCU of a sequential picture, the
   next row of MCUs of a buffered one, or the next scan. The caller clears
   it. */
extern volatile uint32_t jpegStopRequested;

/* The last 76,800 bytes of the coefficient buffer, which a caller may use as
   a second screen. A decode that needs them (a progressive picture larger
   than a grey 240 x 160 one, say) overwrites them and sets
   jpegSpareScreenOverwritten; a decode onto this screen that would need
   them returns JPEG_NO_ROOM instead. */
extern uint16_t* const jpegSpareScreen;
extern uint32_t jpegSpareScreenOverwritten;

/* The first 76,800 bytes of the coefficient buffer, a third screen for a
   caller: every decode that keeps coefficients (a progressive picture, say)
   overwrites them and sets jpegHeadScreenOverwritten; such a decode onto
   this screen returns JPEG_NO_ROOM instead. */
extern uint16_t* const jpegHeadScreen;
extern uint32_t jpegHeadScreenOverwritten;

/* A short text for the user, e.g. "progressive JPEG too large". */
const char* jpegResultText(JpegResult result);

#ifdef __cplusplus
}
#endif

#endif
