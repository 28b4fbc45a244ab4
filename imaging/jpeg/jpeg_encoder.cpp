// Encoding a raster as a baseline JFIF stream through libjpeg.
//
// The stream is libjpeg's defaults for the input plus the quality (with
// baseline tables) and the density in dots per inch: SOI, JFIF 1.01 APP0,
// quantisation tables, SOF0, the standard Huffman tables, one scan, EOI.

#include "jpeg_encoder.h"

#include <csetjmp>
#include <cstdlib>
#include <new>

#include <jpeglib.h>

#include "jpeg_errors.h"

namespace picarta {

namespace {

// The libjpeg run into a buffer that libjpeg allocates and `*memory` /
// `*memorySize` receive. No object with a destructor lives across the
// setjmp. Returns false with `message` set on any libjpeg error.
bool compress(const RasterImage& image, uint8_t quality, unsigned char** memory,
              unsigned long* memorySize, std::string& message) {
    jpeg_compress_struct cinfo{};
    JpegErrorManager errors;
    cinfo.err = installJpegErrors(errors);
    if (setjmp(errors.jump)) {
        message = std::string("JPEG encoding failed: ") + errors.message;
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, memory, memorySize);

    const bool grey = image.isIndexed();  // only a grey palette gets this far
    cinfo.image_width = image.width;
    cinfo.image_height = image.height;
    cinfo.input_components = grey ? 1 : 3;
    cinfo.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    cinfo.density_unit = 1;  // dots per inch
    cinfo.X_density = static_cast<UINT16>(image.xDpi);
    cinfo.Y_density = static_cast<UINT16>(image.yDpi);

    jpeg_start_compress(&cinfo, TRUE);
    // Rows are stored top first without padding, as libjpeg takes them; with
    // a grey palette the index is the grey level.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(image.row(cinfo.next_scanline));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

}  // namespace

bool encodeJpegToMemory(const RasterImage& image, uint8_t quality, std::vector<uint8_t>& stream,
                        std::string& message) {
    unsigned char* memory = nullptr;
    unsigned long size = 0;
    bool ok = compress(image, quality, &memory, &size, message);
    if (ok) {
        try {
            stream.assign(memory, memory + size);
        } catch (const std::bad_alloc&) {
            ok = false;
            message = "out of memory for the JPEG stream";
        }
    }
    std::free(memory);  // libjpeg's buffer, also after a failure
    return ok;
}

}  // namespace picarta
