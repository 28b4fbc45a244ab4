/*
 * Decodes a table picture's stream straight into the caller's screen buffer and draws a numbered
 * message there if that fails.
 */
#include "picture_screen.h"

#include "picture_table.h"
#include "text.h"

JpegResult pictureScreen(const uint8_t* table, uint32_t space, uint32_t count, uint32_t index,
                         uint16_t* screen) {
    const uint8_t* data;
    uint32_t size;
    pictureStream(table, space, count, index, &data, &size);
    JpegResult result = jpegDecode(data, size, screen, 0);
    /* Results from JPEG_STOPPED up get no message; decodePicture in main.c marks them NOT_HELD by
       the same comparison, so the enum's order matters. */
    if (result != JPEG_OK && result < JPEG_STOPPED) {
        /* With at most 1023 pictures, 8 + 4 + 2 characters precede the result's text, leaving it
           65 and the final zero. */
        char message[80];
        char* p = textAppend(message, "Picture ");
        p = textNumber(p, index + 1);
        p = textAppend(p, ": ");
        textAppend(p, jpegResultText(result));
        textShowMessage(screen, message);
    }
    return result;
}

void noPicturesScreen(uint16_t* screen) {
    textShowMessage(screen, "No pictures");
}
