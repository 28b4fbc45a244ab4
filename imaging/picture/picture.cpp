/*
 * Loads a picture from a file or from memory and changes it in place by raising its depth,
 * turning, cropping or gamma correction. Loading runs from Load through LoadFromMemory to the
 * decoders, and assign then stores the result. Steps that can fail work on a local RasterImage,
 * which is moved into image_ only once it is complete, so a failure leaves the old pixels in
 * place. Code that builds a new raster must carry over palette, alpha and resolution itself, since
 * nothing else copies them.
 */
#include "picture.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "decoders.h"
#include "picture_limits.h"
#include "picture_file.h"

namespace picarta {

Picture::Picture(const std::string& path, int formatCode) { Load(path, formatCode); }

bool Picture::Load(const std::string& path, int formatCode, unsigned threads,
                   FileSystem& fileSystem) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!readPictureFile(path, bytes, error, fileSystem)) {
        lastError_ = path + ": " + error;
        return false;
    }
    return LoadFromMemory(bytes, formatCode, path, threads);
}

bool Picture::LoadFromMemory(std::span<const uint8_t> data, int formatCode,
                             const std::string& name, unsigned threads) {
    // The range is checked before the cast to FormatCode below, so decodePicture gets only codes
    // from FORMAT_NONE to FORMAT_WMF.
    if (formatCode < FORMAT_NONE || formatCode > FORMAT_WMF) {
        lastError_ = name + ": unknown format code " + std::to_string(formatCode);
        return false;
    }
    RasterImage decoded;
    std::string error;
    // The returned code, not the requested one, is stored as the type: with format code 0 only the
    // decoder's answer tells which format was found.
    FormatCode code = decodePicture(data, FormatCode(formatCode), decoded, error, threads);
    if (code == FORMAT_NONE) {
        lastError_ = name + ": " + error;
        return false;
    }
    assign(std::move(decoded), code);
    lastError_.clear();
    return true;
}

void Picture::assign(RasterImage image, int formatCode) {
    image_ = std::move(image);
    type_ = formatCode;
    // The damage text moves out of the raster because later operations replace image_ with fresh
    // rasters, which would lose it. The clear is needed as a moved-from string may still hold
    // text.
    decodeDamage_ = std::move(image_.damage);
    image_.damage.clear();
}

bool Picture::IncreaseBpp(uint32_t bpp) {
    if (!IsValid() || bpp != 24) return false;
    if (image_.bpp == 24) return true;
    RasterImage raised;
    std::string error;
    if (!allocateRaster(raised, image_.width, image_.height, 24, false, error)) return false;
    const size_t count = size_t(image_.width) * image_.height;
    const uint8_t* index = image_.pixels.data();
    uint8_t* out = raised.pixels.data();
    for (size_t i = 0; i < count; ++i) {
        // An index past the end of the palette takes its last entry: with 16 entries, index 200
        // reads entry 15.
        const PaletteEntry& colour = image_.palette[std::min<size_t>(index[i], image_.palette.size() - 1)];
        out[3 * i] = colour.r;
        out[3 * i + 1] = colour.g;
        out[3 * i + 2] = colour.b;
    }
    // Alpha is moved out of the old picture only now, after the allocation, the one step here that
    // can fail.
    raised.alpha = std::move(image_.alpha);
    raised.xDpi = image_.xDpi;
    raised.yDpi = image_.yDpi;
    image_ = std::move(raised);
    return true;
}

namespace {

// The quarter turn of one plane of `size`-byte pixels: new (c, r) is old
// (r, h - 1 - c), rows from the top. Done in square tiles so that both the
// rows read and the rows written stay in the cache while a tile is copied.
template <size_t size>
void turnPlane(const uint8_t* in, uint32_t w, uint32_t h, uint8_t* out) {
    constexpr uint32_t TILE = 64;
    for (uint32_t r0 = 0; r0 < w; r0 += TILE) {
        const uint32_t r1 = std::min(w, r0 + TILE);
        for (uint32_t c0 = 0; c0 < h; c0 += TILE) {
            const uint32_t c1 = std::min(h, c0 + TILE);
            for (uint32_t r = r0; r < r1; ++r) {
                uint8_t* target = out + (size_t(r) * h + c0) * size;
                // The source starts at the old row for c0 and climbs one row per target pixel.
                // With w = 3 and h = 2, new (0, 0) reads old pixel 1 * 3 + 0 = 3, the bottom left
                // one.
                const uint8_t* source = in + (size_t(h - 1 - c0) * w + r) * size;
                for (uint32_t c = c0; c < c1; ++c, target += size, source -= size_t(w) * size)
                    for (size_t k = 0; k < size; ++k) target[k] = source[k];
            }
        }
    }
}

}  // namespace

bool Picture::RotateRight() {
    if (!IsValid()) return false;
    const uint32_t w = image_.width, h = image_.height;
    RasterImage turned;
    std::string error;
    if (!allocateRaster(turned, h, w, image_.bpp, !image_.alpha.empty(), error)) return false;
    if (image_.bytesPerPixel() == 3)
        turnPlane<3>(image_.pixels.data(), w, h, turned.pixels.data());
    else
        turnPlane<1>(image_.pixels.data(), w, h, turned.pixels.data());
    if (!image_.alpha.empty()) turnPlane<1>(image_.alpha.data(), w, h, turned.alpha.data());
    turned.palette = image_.palette;
    // The axes trade places in a quarter turn, so their resolutions do too.
    turned.xDpi = image_.yDpi;
    turned.yDpi = image_.xDpi;
    image_ = std::move(turned);
    return true;
}

namespace {

// Clamps a crop rectangle to a width x height picture and orders its sides;
// false when nothing is left.
bool clampCrop(long width, long height, long& left, long& top, long& right, long& bottom) {
    // Clamping comes before ordering, so a rectangle wholly outside collapses to nothing: at width
    // 100, left 150 and right 200 both become 100. Reversed sides survive: left 120 and right -5
    // become 100 and 0, then swap.
    left = std::clamp(left, 0L, width);
    right = std::clamp(right, 0L, width);
    top = std::clamp(top, 0L, height);
    bottom = std::clamp(bottom, 0L, height);
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    return left != right && top != bottom;
}

}  // namespace

bool Picture::Crop(long left, long top, long right, long bottom) {
    if (!IsValid()) return false;
    const long w = long(image_.width), h = long(image_.height);
    if (!clampCrop(w, h, left, top, right, bottom)) return false;
    if (left == 0 && top == 0 && right == w && bottom == h) {
        // Everything is kept: the pixels stay where they are, only what a
        // crop resets is reset.
        std::vector<uint8_t>().swap(image_.alpha);
        image_.xDpi = image_.yDpi = 96;
        jpegQuality_ = 75;
        return true;
    }
    // The bounds are already clamped and ordered, so the second clampCrop in the other overload
    // leaves them unchanged.
    return Crop(left, top, right, bottom, *this);
}

bool Picture::Crop(long left, long top, long right, long bottom, Picture& destination) const {
    if (!IsValid()) return false;
    if (!clampCrop(long(image_.width), long(image_.height), left, top, right, bottom)) return false;
    RasterImage cropped;
    std::string error;
    if (!allocateRaster(cropped, uint64_t(right - left), uint64_t(bottom - top), image_.bpp, false,
                        error))
        return false;
    const size_t bpp = image_.bytesPerPixel();
    for (long y = top; y < bottom; ++y) {
        // With left 10 and right 14 at 3 bytes per pixel, the copy starts at byte 30 of the row
        // and takes 12 bytes.
        const uint8_t* in = image_.row(uint32_t(y)) + size_t(left) * bpp;
        std::copy(in, in + cropped.stride(), cropped.row(uint32_t(y - top)));
    }
    cropped.palette = image_.palette;
    // A crop makes a fresh picture: default quality and resolution, no alpha.
    cropped.xDpi = cropped.yDpi = 96;
    // `destination` may be this picture: everything read from it is read.
    destination.type_ = type_;
    destination.image_ = std::move(cropped);
    destination.jpegQuality_ = 75;
    return true;
}

bool Picture::Gamma(float gamma) {
    // Written as a negated comparison so that NaN is refused along with zero and negative values.
    if (!IsValid() || !(gamma > 0.0f)) return false;
    const double e = 1.0 / double(gamma);
    // Scales the curve so that 255 maps to about 255. For gamma 2, e is 0.5 and f about 15.97, so
    // 64 becomes 8 * 15.97 = 127.7, cut to 127.
    const double f = 1.0 / (std::pow(255.0, e) / 255.0);
    uint8_t curve[256];
    for (int v = 0; v < 256; ++v) {
        double value = std::trunc(std::pow(double(v), e) * f);
        curve[v] = uint8_t(std::clamp(value, 0.0, 255.0));
    }
    // An indexed picture changes only its palette; the pixels are indices, and sending them
    // through the curve would pick other colours.
    if (image_.isIndexed()) {
        for (PaletteEntry& entry : image_.palette) {
            entry.r = curve[entry.r];
            entry.g = curve[entry.g];
            entry.b = curve[entry.b];
        }
    } else {
        for (uint8_t& value : image_.pixels) value = curve[value];
    }
    return true;
}

}  // namespace picarta
