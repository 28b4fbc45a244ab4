// Saving a picture as a baseline JFIF file through libjpeg.
//
// The stream is libjpeg's defaults for the input plus the quality (with
// baseline tables) and the density in dots per inch: SOI, JFIF 1.01 APP0,
// quantisation tables, SOF0, the standard Huffman tables, one scan, EOI.
//
// The picture is checked before the file is touched, so a refused picture
// never creates or truncates a file. Once the file is created, a failure in
// encoding or writing leaves it behind, empty or partly written.

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <jpeglib.h>

#include "jpeg_errors.h"
#include "picture.h"
#include "utf8_path.h"

namespace picarta {

namespace {

// The libjpeg run into an open file, or (file null) into a buffer that
// libjpeg allocates and `*memory` / `*memorySize` receive; the stream is the
// same either way. No object with a destructor lives across the setjmp.
// Returns false with `message` set on any libjpeg error.
bool compress(const RasterImage& image, uint8_t quality, FILE* file, unsigned char** memory,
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
    if (file != nullptr)
        jpeg_stdio_dest(&cinfo, file);
    else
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

bool Picture::canSaveAsJpeg(const std::string& name, int formatCode) {
    if (formatCode != FORMAT_JPEG) {
        lastError_ = name + ": only JPEG (format code 3) can be saved, not format code " +
                     std::to_string(formatCode);
        return false;
    }
    if (!IsValid()) {
        lastError_ = name + ": there is no picture to save";
        return false;
    }
    if (image_.isIndexed() && image_.bpp != 8) {
        lastError_ = name + ": a " + std::to_string(image_.bpp) +
                     "-bit picture cannot be saved as JPEG; only 24-bit pictures and 8-bit "
                     "pictures with a grey palette can";
        return false;
    }
    if (image_.isIndexed() && !image_.hasGreyPalette()) {
        lastError_ = name + ": an 8-bit picture without a grey palette cannot be saved as JPEG";
        return false;
    }
    return true;
}

bool Picture::SaveToMemory(std::vector<uint8_t>& stream, int formatCode,
                           const std::string& name) {
    if (!canSaveAsJpeg(name, formatCode)) return false;
    unsigned char* memory = nullptr;
    unsigned long size = 0;
    std::string message;
    const bool ok = compress(image_, jpegQuality_, nullptr, &memory, &size, message);
    if (ok) {
        try {
            stream.assign(memory, memory + size);
        } catch (const std::bad_alloc&) {
            std::free(memory);
            lastError_ = name + ": out of memory for the JPEG stream";
            return false;
        }
    }
    std::free(memory);  // libjpeg's buffer, also after a failure
    if (!ok) {
        lastError_ = name + ": " + message;
        return false;
    }
    lastError_.clear();
    return true;
}

bool Picture::Save(const std::string& path, int formatCode) {
    if (!canSaveAsJpeg(path, formatCode)) return false;
    FILE* file = openUtf8(path, "wb");
    if (file == nullptr) {
        lastError_ = path + ": cannot be created: " + std::strerror(errno);
        return false;
    }
    std::string message;
    bool ok = compress(image_, jpegQuality_, file, nullptr, nullptr, message);
    // A full disk may show only when the last buffer goes out.
    if (ok && std::ferror(file) != 0) {
        ok = false;
        message = "could not be written";
    }
    if (std::fclose(file) != 0 && ok) {
        ok = false;
        message = std::string("could not be written: ") + std::strerror(errno);
    }
    if (!ok) {
        lastError_ = path + ": " + message;
        return false;
    }
    lastError_.clear();
    return true;
}

}  // namespace picarta
