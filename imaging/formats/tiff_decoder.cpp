// TIFF through libtiff, opened over the bytes in memory; the first page only.
//
// Rules of this decoder:
// - Bilevel and grey pictures of 1, 2, 4 or 8 bits and palette pictures of
//   1, 2, 4 or 8 bits stay indexed at the held depth (1, 4 or 8 bpp). Grey
//   palettes ascend from black; a min-is-white file has its values inverted so
//   it looks as stored. A colour map is scaled from 16 to 8 bits, unless every
//   entry is below 256 (an old writer's 8-bit map), which is taken as is.
// - CIELab pictures of 8 or 16 bits become 24-bit sRGB, their reference
//   white (D50 unless the file names one) adapted to sRGB's (cielab.h).
// - Everything else libtiff's RGBA interface reads (16-bit grey, RGB, RGBA,
//   YCbCr, CMYK, JPEG, separate planes) becomes 24-bit. libtiff hands over alpha
//   premultiplied whatever the file stores, so colours are un-premultiplied
//   (rounded); a fully transparent pixel comes out black.
// - Both paths read the picture in stored order and then turn it upright by
//   the Orientation tag, all eight values (5 to 8 store it on its side, so
//   the picture's width is the stored height).
// - The resolution is XResolution / YResolution per inch; a centimetre unit is
//   converted (x 2.54); no unit, or a value outside 1 .. 65535, keeps 96 dpi.
// - libtiff never prints: its messages are collected, and the first error
//   of the step that failed becomes the reason for refusing the file, in a
//   user's words (tiff_messages.h).
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include <tiffio.h>

#include "cielab.h"
#include "decoders.h"
#include "picture_limits.h"
#include "tiff_messages.h"

namespace picarta {

namespace {

struct MemoryFile {
    std::span<const uint8_t> data;
    uint64_t position = 0;
    std::string firstError;
};

tmsize_t readProc(thandle_t handle, void* buffer, tmsize_t size) {
    auto* file = static_cast<MemoryFile*>(handle);
    if (size <= 0 || file->position >= file->data.size()) return 0;
    uint64_t count = std::min<uint64_t>(uint64_t(size), file->data.size() - file->position);
    std::memcpy(buffer, file->data.data() + file->position, size_t(count));
    file->position += count;
    return tmsize_t(count);
}

tmsize_t writeProc(thandle_t, void*, tmsize_t) { return 0; }

toff_t seekProc(thandle_t handle, toff_t offset, int whence) {
    auto* file = static_cast<MemoryFile*>(handle);
    uint64_t base = 0;
    if (whence == SEEK_CUR) base = file->position;
    else if (whence == SEEK_END) base = file->data.size();
    else if (whence != SEEK_SET) return toff_t(-1);
    uint64_t target = 0;
    if (__builtin_add_overflow(base, uint64_t(offset), &target)) return toff_t(-1);
    file->position = target;  // past the end is allowed; reads there give nothing
    return toff_t(target);
}

int closeProc(thandle_t) { return 0; }

toff_t sizeProc(thandle_t handle) { return toff_t(static_cast<MemoryFile*>(handle)->data.size()); }

// The file is opened read-only, so libtiff may read strips straight from our bytes.
int mapProc(thandle_t handle, void** base, toff_t* size) {
    auto* file = static_cast<MemoryFile*>(handle);
    *base = const_cast<uint8_t*>(file->data.data());
    *size = toff_t(file->data.size());
    return 1;
}

void unmapProc(thandle_t, void*, toff_t) {}

int collectError(TIFF*, void* user, const char*, const char* format, va_list args) {
    auto* file = static_cast<MemoryFile*>(user);
    if (file->firstError.empty()) {
        char text[256];
        std::vsnprintf(text, sizeof text, format, args);
        // Raised as an error, but libtiff only skips the tag and reads on.
        if (std::strstr(text, "TIFF_SETGET_UNDEFINED") == nullptr) file->firstError = text;
    }
    return 1;  // handled: libtiff must not pass it on to a printing handler
}

int ignoreWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// libtiff's process-wide handlers print to stderr; silence them once, for any
// message raised where the per-file handlers do not reach.
void silenceLibtiff() {
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
    });
}

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

struct OptionsFree {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

std::string failure(const MemoryFile& file, const std::string& what) {
    return file.firstError.empty() ? what : what + ": " + file.firstError;
}

uint32_t dpiFrom(float value, uint16_t unit) {
    double dpi = value;
    if (unit == RESUNIT_CENTIMETER) dpi *= 2.54;
    else if (unit != RESUNIT_INCH) return 96;
    if (!std::isfinite(dpi) || dpi < 0.5 || dpi > 65535.0) return 96;
    return uint32_t(std::lround(dpi));
}

// Turns a picture held in the order its rows and columns are stored into the
// upright picture its Orientation tag describes. Values 5 to 8 store the
// picture on its side (row 0 is a visual column), so those are transposed as
// well as flipped. The alpha channel follows the pixels.
bool turnUpright(RasterImage& image, uint16_t orientation, std::string& error) {
    // Upright pixel (x, y) is stored at column x and row y, or with
    // `transpose` at column y and row x, each counted from the far side
    // where flipped.
    struct Turn {
        bool transpose, flipColumns, flipRows;
    };
    // How the picture is stored, by tag value (0 is no value: as 1).
    static constexpr Turn TURNS[9] = {
        {false, false, false},  // 0
        {false, false, false},  // 1 top-left: upright
        {false, true, false},   // 2 top-right: mirrored
        {false, true, true},    // 3 bottom-right: turned half-way
        {false, false, true},   // 4 bottom-left: upside down
        {true, false, false},   // 5 left-top: transposed
        {true, false, true},    // 6 right-top: a quarter turn anticlockwise
        {true, true, true},     // 7 right-bottom: transposed across the other diagonal
        {true, true, false},    // 8 left-bottom: a quarter turn clockwise
    };
    const Turn turn = orientation < 9 ? TURNS[orientation] : TURNS[1];
    const uint32_t width = image.width, height = image.height;  // as stored
    RasterImage upright;
    if (turn.transpose) {
        if (!allocateRaster(upright, height, width, image.bpp, !image.alpha.empty(), error))
            return false;
        upright.palette = image.palette;
        upright.xDpi = image.yDpi;
        upright.yDpi = image.xDpi;
    }
    const size_t pixelBytes = image.bytesPerPixel();
    // Each plane: the pixels, then the alpha channel with one byte a pixel.
    auto turnPlane = [&](std::vector<uint8_t>& stored, std::vector<uint8_t>& turned, size_t bytes) {
        if (turn.transpose) {
            for (uint32_t y = 0; y < width; ++y)
                for (uint32_t x = 0; x < height; ++x) {
                    const uint32_t column = turn.flipColumns ? width - 1 - y : y;
                    const uint32_t row = turn.flipRows ? height - 1 - x : x;
                    std::memcpy(&turned[(size_t(y) * height + x) * bytes],
                                &stored[(size_t(row) * width + column) * bytes], bytes);
                }
            return;
        }
        const size_t stride = size_t(width) * bytes;
        if (turn.flipRows)
            for (uint32_t y = 0; y < height / 2; ++y)
                std::swap_ranges(stored.begin() + ptrdiff_t(y * stride),
                                 stored.begin() + ptrdiff_t((y + 1) * stride),
                                 stored.begin() + ptrdiff_t((height - 1 - y) * stride));
        if (turn.flipColumns)
            for (uint32_t y = 0; y < height; ++y)
                for (uint32_t x = 0; x < width / 2; ++x)
                    std::swap_ranges(stored.begin() + ptrdiff_t(y * stride + x * bytes),
                                     stored.begin() + ptrdiff_t(y * stride + (x + 1) * bytes),
                                     stored.begin() +
                                         ptrdiff_t(y * stride + (width - 1 - x) * bytes));
    };
    turnPlane(image.pixels, upright.pixels, pixelBytes);
    if (!image.alpha.empty()) turnPlane(image.alpha, upright.alpha, 1);
    if (turn.transpose) image = std::move(upright);
    return true;
}

uint16_t orientationOf(TIFF* tiff) {
    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
    return orientation;
}

// One sample of `bits` bits at column x of a packed row, most significant first.
inline uint32_t sampleAt(const uint8_t* row, uint32_t x, uint32_t bits) {
    if (bits == 8) return row[x];
    const uint64_t bit = uint64_t(x) * bits;
    const uint32_t shift = 8 - bits - uint32_t(bit & 7);
    return (row[bit >> 3] >> shift) & ((1u << bits) - 1);
}

// Hands the stored rows of the picture (its first plane), strip by strip or
// tile by tile, to take(y, x0, count, bytes): `count` pixels from column x0
// of row y, packed as stored at `pixelBits` bits a pixel. False with `error`
// set when a strip or tile cannot be read.
template <class Take>
bool readStoredRows(TIFF* tiff, MemoryFile& file, uint32_t width, uint32_t height,
                    uint64_t pixelBits, Take&& take, std::string& error) {
    std::vector<uint8_t> buffer;
    const bool tiled = TIFFIsTiled(tiff) != 0;
    const tmsize_t chunkSize = tiled ? TIFFTileSize(tiff) : TIFFStripSize(tiff);
    if (chunkSize <= 0 || uint64_t(chunkSize) > MAX_PICTURE_BYTES) {
        error = failure(file, "broken strip or tile size");
        return false;
    }
    try {
        buffer.resize(size_t(chunkSize));
    } catch (const std::bad_alloc&) {
        error = "out of memory";
        return false;
    }
    // A strip or tile that reaches past the end of the file, or a read that
    // gave fewer bytes than asked, found the data cut short; otherwise the
    // first error libtiff raised for the read says what is wrong.
    auto readFailed = [&](const char* kind, uint32_t index, tmsize_t got) {
        const std::string part = kind + std::to_string(index);
        const uint64_t offset = TIFFGetStrileOffset(tiff, index);
        const uint64_t bytes = TIFFGetStrileByteCount(tiff, index);
        const bool pastTheEnd = offset > file.data.size() || bytes > file.data.size() - offset;
        error = got >= 0 || pastTheEnd ? part + " is cut short"
                                       : tiffDataFailure(file.firstError, part);
        return false;
    };

    if (!tiled) {
        uint32_t rowsPerStrip = 0;
        if (!TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip) || rowsPerStrip == 0)
            rowsPerStrip = height;
        rowsPerStrip = std::min(rowsPerStrip, height);
        const tmsize_t rowBytes = TIFFScanlineSize(tiff);
        if (rowBytes <= 0 || uint64_t(rowBytes) * 8 < uint64_t(width) * pixelBits) {
            error = failure(file, "broken row size");
            return false;
        }
        for (uint32_t y = 0; y < height; y += rowsPerStrip) {
            const uint32_t rows = std::min(rowsPerStrip, height - y);
            const uint64_t needed = uint64_t(rows) * uint64_t(rowBytes);
            const uint32_t strip = TIFFComputeStrip(tiff, y, 0);
            file.firstError.clear();
            const tmsize_t got = TIFFReadEncodedStrip(tiff, strip, buffer.data(), chunkSize);
            if (got < 0 || uint64_t(got) < needed || needed > buffer.size())
                return readFailed("strip ", strip, needed > buffer.size() ? -1 : got);
            for (uint32_t r = 0; r < rows; ++r)
                take(y + r, 0, width, buffer.data() + size_t(r) * size_t(rowBytes));
        }
        return true;
    }
    uint32_t tileWidth = 0, tileHeight = 0;
    TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileHeight);
    const tmsize_t tileRowBytes = TIFFTileRowSize(tiff);
    if (tileWidth == 0 || tileHeight == 0 || tileRowBytes <= 0 ||
        uint64_t(tileRowBytes) * tileHeight > buffer.size() ||
        uint64_t(tileRowBytes) * 8 < uint64_t(tileWidth) * pixelBits) {
        error = failure(file, "broken tile size");
        return false;
    }
    for (uint32_t ty = 0; ty < height; ty += tileHeight) {
        for (uint32_t tx = 0; tx < width; tx += tileWidth) {
            const uint32_t tile = TIFFComputeTile(tiff, tx, ty, 0, 0);
            file.firstError.clear();
            const tmsize_t got = TIFFReadEncodedTile(tiff, tile, buffer.data(), chunkSize);
            if (got < 0 || uint64_t(got) < uint64_t(tileRowBytes) * tileHeight)
                return readFailed("tile ", tile, got);
            const uint32_t rows = std::min(tileHeight, height - ty);
            const uint32_t columns = std::min(tileWidth, width - tx);
            for (uint32_t r = 0; r < rows; ++r)
                take(ty + r, tx, columns, buffer.data() + size_t(r) * size_t(tileRowBytes));
            if (tileWidth > width - tx) break;
        }
        if (tileHeight > height - ty) break;
    }
    return true;
}

// Palette and grey files of 1 to 8 bits, one sample per pixel, kept indexed.
bool decodeIndexed(TIFF* tiff, MemoryFile& file, uint32_t width, uint32_t height, uint16_t bits,
                   uint16_t photometric, RasterImage& image, std::string& error) {
    if (!allocateRaster(image, width, height, heldDepth(bits), false, error)) return false;
    const uint32_t levels = 1u << bits;
    if (photometric == PHOTOMETRIC_PALETTE) {
        uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
        if (!TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue) || !red || !green || !blue) {
            error = failure(file, "palette picture without a colour map");
            return false;
        }
        bool eightBit = true;
        for (uint32_t i = 0; i < levels; ++i)
            if (red[i] > 255 || green[i] > 255 || blue[i] > 255) eightBit = false;
        const int shift = eightBit ? 0 : 8;
        for (uint32_t i = 0; i < levels; ++i)
            image.palette[i] = {uint8_t(red[i] >> shift), uint8_t(green[i] >> shift),
                                uint8_t(blue[i] >> shift)};
    } else {
        for (uint32_t i = 0; i < levels; ++i) {
            const uint8_t v = uint8_t(i * 255 / (levels - 1));
            image.palette[i] = {v, v, v};
        }
    }
    const uint32_t invert = photometric == PHOTOMETRIC_MINISWHITE ? levels - 1 : 0;
    return readStoredRows(
        tiff, file, width, height, bits,
        [&](uint32_t y, uint32_t x0, uint32_t count, const uint8_t* source) {
            uint8_t* target = image.row(y) + x0;
            for (uint32_t x = 0; x < count; ++x)
                target[x] = uint8_t(sampleAt(source, x, bits) ^ invert);
        },
        error);
}

// CIELab of 8 or 16 bits a sample, L* alone or with a* and b* (further
// samples, alpha among them, are dropped), in one plane: converted to sRGB
// against the file's reference white (D50 where it names none).
bool decodeLab(TIFF* tiff, MemoryFile& file, uint32_t width, uint32_t height, uint16_t bits,
               uint16_t samples, RasterImage& image, std::string& error) {
    uint16_t planes = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planes);
    if ((bits != 8 && bits != 16) || (samples != 1 && samples < 3) ||
        (planes != PLANARCONFIG_CONTIG && samples > 1)) {
        error = "CIELab of " + std::to_string(samples) + " samples of " + std::to_string(bits) +
                " bits" + (planes != PLANARCONFIG_CONTIG ? " in separate planes" : "") +
                " is not supported";
        return false;
    }
    float* white = nullptr;
    const bool named = TIFFGetField(tiff, TIFFTAG_WHITEPOINT, &white) && white != nullptr;
    const LabToSrgb toSrgb(named ? white[0] : D50_WHITE_X, named ? white[1] : D50_WHITE_Y);
    if (!allocateRaster(image, width, height, 24, false, error)) return false;
    const size_t sampleBytes = bits / 8, pixelBytes = sampleBytes * samples;
    return readStoredRows(
        tiff, file, width, height, uint64_t(bits) * samples,
        [&](uint32_t y, uint32_t x0, uint32_t count, const uint8_t* source) {
            uint8_t* target = image.row(y) + size_t(x0) * 3;
            for (uint32_t x = 0; x < count; ++x, source += pixelBytes, target += 3) {
                // L* runs over the whole unsigned range, a* and b* are
                // signed, 16-bit ones in 256ths.
                double lightness = 0, a = 0, b = 0;
                if (bits == 8) {
                    lightness = source[0] * (100.0 / 255);
                    if (samples >= 3) a = int8_t(source[1]), b = int8_t(source[2]);
                } else {
                    uint16_t v[3] = {0, 0, 0};
                    std::memcpy(v, source, 2 * std::min<size_t>(samples, 3));
                    lightness = v[0] * (100.0 / 65535);
                    a = int16_t(v[1]) / 256.0, b = int16_t(v[2]) / 256.0;
                }
                toSrgb.convert(lightness, a, b, target);
            }
        },
        error);
}

std::string layoutFailure(TIFF* tiff) {
    uint16_t compression = COMPRESSION_NONE, photometric = 0xFFFF, bits = 1, samples = 1,
             format = SAMPLEFORMAT_UINT;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &format);
    return tiffLayoutFailure(compression, photometric, bits, samples, format);
}

// Everything else, through libtiff's RGBA interface, as 24-bit with alpha kept.
bool decodeRgba(TIFF* tiff, MemoryFile& file, uint32_t width, uint32_t height, RasterImage& image,
                std::string& error) {
    size_t rasterBytes = 0, ignored = 0;
    if (!checkedImageBytes(width, height, 4, rasterBytes) ||
        !checkedImageBytes(width, height, 3, ignored)) {
        error = "picture size " + std::to_string(width) + " x " + std::to_string(height) +
                " is empty or over the limit";
        return false;
    }
    // libtiff's own reason ("Sorry, can not handle image") names no layout.
    char message[1024] = {};
    TIFFRGBAImage reader{};
    if (!TIFFRGBAImageOK(tiff, message) || !TIFFRGBAImageBegin(&reader, tiff, 1, message)) {
        error = layoutFailure(tiff);
        return false;
    }
    const bool hasAlpha = reader.alpha != 0;
    std::unique_ptr<uint32_t[]> pixels(new (std::nothrow) uint32_t[rasterBytes / 4]);
    if (!pixels) {
        TIFFRGBAImageEnd(&reader);
        error = "out of memory";
        return false;
    }
    // In stored order, as the other path reads it: both are turned upright
    // the same way afterwards.
    reader.req_orientation = reader.orientation;
    const int ok = TIFFRGBAImageGet(&reader, pixels.get(), width, height);
    TIFFRGBAImageEnd(&reader);
    if (!ok) {
        error = tiffDataFailure(file.firstError, "");
        return false;
    }
    if (!allocateRaster(image, width, height, 24, hasAlpha, error)) return false;
    const size_t count = size_t(width) * height;
    uint8_t* out = image.pixels.data();
    for (size_t i = 0; i < count; ++i) {
        const uint32_t abgr = pixels[i];
        uint32_t r = TIFFGetR(abgr), g = TIFFGetG(abgr), b = TIFFGetB(abgr);
        if (hasAlpha) {
            const uint32_t a = TIFFGetA(abgr);
            image.alpha[i] = uint8_t(a);
            if (a != 0 && a != 255) {
                r = std::min<uint32_t>(255, (r * 255 + a / 2) / a);
                g = std::min<uint32_t>(255, (g * 255 + a / 2) / a);
                b = std::min<uint32_t>(255, (b * 255 + a / 2) / a);
            }
        }
        out[3 * i] = uint8_t(r);
        out[3 * i + 1] = uint8_t(g);
        out[3 * i + 2] = uint8_t(b);
    }
    return true;
}

bool hasTiffSignature(std::span<const uint8_t> data) {
    if (data.size() < 4) return false;
    const uint8_t* d = data.data();
    const bool little = d[0] == 'I' && d[1] == 'I' && (d[2] == 42 || d[2] == 43) && d[3] == 0;
    const bool big = d[0] == 'M' && d[1] == 'M' && d[2] == 0 && (d[3] == 42 || d[3] == 43);
    return little || big;
}

}  // namespace

bool decodeTiff(std::span<const uint8_t> data, RasterImage& out, std::string& error, unsigned) {
    error.clear();
    if (!hasTiffSignature(data)) return false;
    silenceLibtiff();

    MemoryFile file{data, 0, {}};
    std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
    if (!options) {
        error = "out of memory";
        return false;
    }
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), collectError, &file);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), ignoreWarning, &file);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), tmsize_t(MAX_PICTURE_BYTES));
    std::unique_ptr<TIFF, TiffCloser> tiff(
        TIFFClientOpenExt("TIFF", "r", &file, readProc, writeProc, seekProc, closeProc, sizeProc,
                          mapProc, unmapProc, options.get()));
    if (!tiff) {
        error = failure(file, "broken TIFF header");
        return false;
    }
    // What libtiff complained of on the way did not stop it.
    file.firstError.clear();

    uint32_t width = 0, height = 0;
    uint16_t bits = 1, samples = 1, photometric = 0xFFFF, format = SAMPLEFORMAT_UINT;
    if (!TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height)) {
        error = failure(file, "no picture size");
        return false;
    }
    // The limit is held before libtiff is asked for a single pixel.
    size_t ignored = 0;
    if (!checkedImageBytes(width, height, 1, ignored)) {
        error = "picture size " + std::to_string(width) + " x " + std::to_string(height) +
                " is empty or over the limit";
        return false;
    }
    // A tile is decoded whole, so it is held to the same limit as a picture.
    if (TIFFIsTiled(tiff.get())) {
        uint32_t tileWidth = 0, tileHeight = 0;
        TIFFGetField(tiff.get(), TIFFTAG_TILEWIDTH, &tileWidth);
        TIFFGetField(tiff.get(), TIFFTAG_TILELENGTH, &tileHeight);
        if (!checkedImageBytes(tileWidth, tileHeight, 1, ignored)) {
            error = "tile size " + std::to_string(tileWidth) + " x " + std::to_string(tileHeight) +
                    " is empty or over the limit";
            return false;
        }
    }
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLEFORMAT, &format);
    if (!TIFFGetField(tiff.get(), TIFFTAG_PHOTOMETRIC, &photometric)) {
        // Old bilevel writers leave it out; libtiff's own readers assume min-is-white.
        photometric = PHOTOMETRIC_MINISWHITE;
    }
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_COMPRESSION, &compression);
    if (!TIFFIsCODECConfigured(compression)) {
        error = "unsupported compression " + std::to_string(compression);
        return false;
    }

    RasterImage image;
    float xResolution = 0, yResolution = 0;
    uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_RESOLUTIONUNIT, &unit);
    if (TIFFGetField(tiff.get(), TIFFTAG_XRESOLUTION, &xResolution))
        image.xDpi = dpiFrom(xResolution, unit);
    if (TIFFGetField(tiff.get(), TIFFTAG_YRESOLUTION, &yResolution))
        image.yDpi = dpiFrom(yResolution, unit);

    const bool indexed = samples == 1 && (bits == 1 || bits == 2 || bits == 4 || bits == 8) &&
                         (format == SAMPLEFORMAT_UINT || format == SAMPLEFORMAT_VOID) &&
                         (photometric == PHOTOMETRIC_MINISWHITE ||
                          photometric == PHOTOMETRIC_MINISBLACK ||
                          photometric == PHOTOMETRIC_PALETTE);
    const bool ok = indexed ? decodeIndexed(tiff.get(), file, width, height, bits, photometric,
                                            image, error)
                    : photometric == PHOTOMETRIC_CIELAB
                        ? decodeLab(tiff.get(), file, width, height, bits, samples, image, error)
                        : decodeRgba(tiff.get(), file, width, height, image, error);
    if (!ok || !turnUpright(image, orientationOf(tiff.get()), error)) return false;
    out = std::move(image);
    return true;
}

}  // namespace picarta
