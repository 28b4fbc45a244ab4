// PNG decoding through libpng and zlib, from memory.
//
// The depth follows the file's bits per pixel: palette and grey files of
// 1, 2, 4 and 8 bits stay indexed at the held depth (2 bits are held as 4),
// grey ones with a ramp palette of the file's grey levels; 16-bit, RGB, RGBA
// and grey-with-alpha files become 24-bit. 16-bit samples are scaled to 8 bits
// with rounding. tRNS and alpha samples become the alpha channel. Gamma and
// colour profile chunks are ignored: the samples are taken as stored.
// The resolution comes from pHYs when its unit is the metre (to dpi, rounded).
//
// libpng's errors come back here through longjmp, its warnings are never
// printed, and the declared size is checked against the picture limit before
// anything is allocated for the image. Only the rows the header declares are
// inflated, so image data that would inflate to more costs no memory; data
// beyond the declared rows, noticed by libpng as it finishes the image,
// makes the file invalid, and so does a file that stops before its IEND.

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include <png.h>

#include "decoders.h"
#include "picture_limits.h"
#include "png_rows.h"

namespace picarta {

namespace {

struct PngContext {
    std::span<const uint8_t> data;
    size_t offset = 0;
    char message[200] = {};
    bool warnedDuringImage = false;
    bool readingImage = false;
    bool interlaced = false;
    png_uint_32 height = 0;
    size_t surplusRead = 0;  // bytes read after the last row was complete
};

// libpng inflates whatever image data follows the last row, a kibibyte at
// a time, before it says there was too much: a small file of compressed
// zeros would keep it busy for seconds. A sound file ends its data within a
// few bytes of the last row.
constexpr size_t MAX_SURPLUS_READ = 32 * 1024;

PngContext& contextOf(png_structp png) { return *static_cast<PngContext*>(png_get_error_ptr(png)); }

[[noreturn]] void onError(png_structp png, png_const_charp message) {
    PngContext& context = contextOf(png);
    std::snprintf(context.message, sizeof context.message, "%s", message);
    png_longjmp(png, 1);
}

void onWarning(png_structp png, png_const_charp message) {
    PngContext& context = contextOf(png);
    if (context.readingImage && !context.warnedDuringImage) {
        context.warnedDuringImage = true;
        std::snprintf(context.message, sizeof context.message, "%s", message);
    }
}

void readFromMemory(png_structp png, png_bytep target, png_size_t length) {
    auto* context = static_cast<PngContext*>(png_get_io_ptr(png));
    if (length > context->data.size() - context->offset) png_error(png, "the file is truncated");
    // Once every row is complete libpng's row counter stands at the height
    // (its pass at 7 for an interlaced file).
    if (context->readingImage &&
        (context->interlaced ? png_get_current_pass_number(png) >= 7
                             : png_get_current_row_number(png) >= context->height)) {
        context->surplusRead += length;
        if (context->surplusRead > MAX_SURPLUS_READ) png_error(png, "Too much image data");
    }
    std::memcpy(target, context->data.data() + context->offset, length);
    context->offset += length;
}

uint32_t metresToDpi(png_uint_32 perMetre) {
    return uint32_t((uint64_t(perMetre) * 254 + 5000) / 10000);
}

// Every ancillary chunk libpng knows except tRNS and pHYs, the two that
// make a difference here. Skipped chunks are neither allocated nor
// decompressed: a 57-byte file whose pCAL declares a gigabyte costs nothing.
const png_byte IGNORED_CHUNKS[] = {
    'b', 'K', 'G', 'D', '\0', 'c', 'H', 'R', 'M', '\0', 'e', 'X', 'I', 'f', '\0',
    'g', 'A', 'M', 'A', '\0', 'h', 'I', 'S', 'T', '\0', 'i', 'C', 'C', 'P', '\0',
    'i', 'T', 'X', 't', '\0', 'o', 'F', 'F', 's', '\0', 'p', 'C', 'A', 'L', '\0',
    's', 'B', 'I', 'T', '\0', 's', 'C', 'A', 'L', '\0', 's', 'P', 'L', 'T', '\0',
    's', 'R', 'G', 'B', '\0', 't', 'E', 'X', 't', '\0', 't', 'I', 'M', 'E', '\0',
    'z', 'T', 'X', 't', '\0',
};

// What libpng may allocate for any one chunk, and how many ancillary chunks
// it may keep: far beyond what the chunks still read (PLTE, tRNS, pHYs) can
// need, far below what a hostile length would cost.
constexpr png_alloc_size_t MAX_CHUNK_BYTES = 4 << 20;
constexpr png_uint_32 MAX_KEPT_CHUNKS = 64;

// The raster and the working buffers, owned outside the setjmp region so
// that a longjmp never skips a destructor.
struct PngBuffers {
    std::vector<uint8_t> rgba;  // RGBA rows of a picture with alpha
};

// With a `consumer`, `out` holds one row at a time and each is handed over as
// soon as it is complete.
bool decodeWithLibpng(std::span<const uint8_t> data, RasterImage& out, std::string& error,
                      PngContext& context, PngBuffers& buffers, PngRowConsumer* consumer) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &context, onError, onWarning);
    if (png == nullptr) {
        error = "out of memory";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        error = "out of memory";
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        error = context.message;
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    context.data = data;
    png_set_read_fn(png, &context, readFromMemory);
    png_set_user_limits(png, png_uint_32(std::min<uint64_t>(MAX_PICTURE_PIXELS, PNG_UINT_31_MAX)),
                        png_uint_32(std::min<uint64_t>(MAX_PICTURE_PIXELS, PNG_UINT_31_MAX)));
    png_set_chunk_malloc_max(png, MAX_CHUNK_BYTES);
    png_set_chunk_cache_max(png, MAX_KEPT_CHUNKS);
    // Chunks libpng does not know are skipped too.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, IGNORED_CHUNKS,
                                int(sizeof IGNORED_CHUNKS / 5));
    png_read_info(png, info);

    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colourType = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colourType, &interlace, nullptr, nullptr);

    const bool hasTrns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    const bool indexed = (colourType == PNG_COLOR_TYPE_PALETTE || colourType == PNG_COLOR_TYPE_GRAY) &&
                         bitDepth <= 8;
    const uint32_t bpp = indexed ? heldDepth(uint32_t(bitDepth)) : 24;
    bool withAlpha = false;
    if (indexed) {
        withAlpha = hasTrns;
        if (bitDepth < 8) png_set_packing(png);  // one byte a pixel
    } else {
        withAlpha = hasTrns || (colourType & PNG_COLOR_MASK_ALPHA) != 0;
        if (hasTrns) png_set_tRNS_to_alpha(png);
        if (bitDepth == 16) png_set_scale_16(png);
        if ((colourType & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
    }
    // The declared size is held to the picture limit before libpng or we
    // allocate anything for the image.
    if (consumer != nullptr) {
        size_t bytes = 0;
        if (interlace != PNG_INTERLACE_NONE || !checkedImageBytes(width, height, 3, bytes) ||
            !allocateRaster(out, width, 1, bpp, withAlpha, error)) {
            error.clear();  // decodePng says what is wrong, if anything is
            png_destroy_read_struct(&png, &info, nullptr);
            return false;
        }
    } else if (!allocateRaster(out, width, height, bpp, withAlpha, error)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const size_t channels = png_get_channels(png, info);
    if (png_get_bit_depth(png, info) != 8 || png_get_rowbytes(png, info) != width * channels ||
        channels != (indexed ? 1u : withAlpha ? 4u : 3u)) {
        std::snprintf(context.message, sizeof context.message, "unexpected sample layout");
        png_longjmp(png, 1);
    }

    // Indexed and opaque pictures are read straight into the raster. With
    // alpha, RGBA rows are split as they come; an interlaced file fills its
    // rows over several passes, so then the whole RGBA picture is kept.
    const bool splitAlpha = withAlpha && !indexed;
    try {
        if (splitAlpha) {
            size_t rgbaBytes = 0;
            if (!checkedImageBytes(width, passes > 1 ? height : 1, 4, rgbaBytes))
                throw std::bad_alloc();
            buffers.rgba.resize(rgbaBytes);
        }
    } catch (const std::bad_alloc&) {
        error = "out of memory for a " + std::to_string(width) + " x " + std::to_string(height) +
                " picture";
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    // The palette comes before the image data, so it is known before the
    // first row.
    if (indexed) {
        if (colourType == PNG_COLOR_TYPE_PALETTE) {
            png_colorp colours = nullptr;
            int count = 0;
            if (png_get_PLTE(png, info, &colours, &count) != 0)
                for (int i = 0; i < count && size_t(i) < out.palette.size(); ++i)
                    out.palette[size_t(i)] = {colours[i].red, colours[i].green, colours[i].blue};
        } else {
            const unsigned levels = 1u << bitDepth;
            for (unsigned i = 0; i < levels; ++i) {
                const auto level = uint8_t(i * 255 / (levels - 1));
                out.palette[i] = {level, level, level};
            }
        }
    }
    if (consumer != nullptr && !consumer->begin(out, height, error)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }

    const auto splitRow = [&](png_uint_32 y, const uint8_t* in) {
        uint8_t* rgb = out.row(y);
        uint8_t* alpha = out.alpha.data() + size_t(y) * width;
        for (png_uint_32 x = 0; x < width; ++x, in += 4) {
            rgb[3 * x] = in[0];
            rgb[3 * x + 1] = in[1];
            rgb[3 * x + 2] = in[2];
            alpha[x] = in[3];
        }
    };
    const auto rgbaRow = [&](png_uint_32 y) {
        return buffers.rgba.data() + (passes > 1 ? size_t(y) * width * 4 : 0);
    };

    context.interlaced = passes > 1;
    context.height = height;
    context.readingImage = true;
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 y = 0; y < height; ++y) {
            const png_uint_32 stored = consumer != nullptr ? 0 : y;
            png_read_row(png, splitAlpha ? rgbaRow(stored) : out.row(stored), nullptr);
            if (splitAlpha && passes == 1) splitRow(stored, rgbaRow(stored));
            if (consumer != nullptr) consumer->take(y, out.row(0));
        }
    }
    // libpng finishes the image data with the last row and warns when more
    // follows than the header declares: such a file is refused.
    context.readingImage = false;
    if (context.warnedDuringImage) png_longjmp(png, 1);
    if (splitAlpha && passes > 1)
        for (png_uint_32 y = 0; y < height; ++y) splitRow(y, rgbaRow(y));
    // The file must go on to its end; what follows the image data (text,
    // time stamps, a damaged ancillary chunk) does not matter otherwise.
    png_read_end(png, nullptr);

    if (indexed) {
        if (withAlpha && consumer == nullptr) {
            png_bytep alphas = nullptr;
            int alphaCount = 0;
            png_color_16p transparent = nullptr;
            png_get_tRNS(png, info, &alphas, &alphaCount, &transparent);
            const size_t count = size_t(width) * height;
            for (size_t i = 0; i < count; ++i) {
                const uint8_t index = out.pixels[i];
                if (colourType == PNG_COLOR_TYPE_PALETTE)
                    out.alpha[i] = index < alphaCount ? alphas[index] : 255;
                else
                    out.alpha[i] = transparent != nullptr && index == transparent->gray ? 0 : 255;
            }
        }
    }

    png_uint_32 xPerUnit = 0, yPerUnit = 0;
    int unit = 0;
    if (png_get_pHYs(png, info, &xPerUnit, &yPerUnit, &unit) != 0 &&
        unit == PNG_RESOLUTION_METER && xPerUnit != 0 && yPerUnit != 0) {
        out.xDpi = metresToDpi(xPerUnit);
        out.yDpi = metresToDpi(yPerUnit);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace

bool decodePng(std::span<const uint8_t> data, RasterImage& out, std::string& error, unsigned) {
    if (data.size() < 8 || png_sig_cmp(data.data(), 0, 8) != 0) return false;
    PngContext context;
    PngBuffers buffers;
    if (decodeWithLibpng(data, out, error, context, buffers, nullptr)) return true;
    if (error.empty()) error = "not a valid PNG file";
    out = RasterImage{};
    return false;
}

bool decodePngRows(std::span<const uint8_t> data, PngRowConsumer& consumer, uint32_t& xDpi,
                   uint32_t& yDpi, std::string& error) {
    error.clear();
    if (data.size() < 8 || png_sig_cmp(data.data(), 0, 8) != 0) return false;
    PngContext context;
    PngBuffers buffers;
    RasterImage row;
    if (!decodeWithLibpng(data, row, error, context, buffers, &consumer)) return false;
    xDpi = row.xDpi;
    yDpi = row.yDpi;
    return true;
}

}  // namespace picarta
