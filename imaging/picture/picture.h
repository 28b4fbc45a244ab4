#pragma once
// One raster picture in memory and the operations the program relies on.
//
// Every operation returns true on success. On failure it returns false and
// leaves the picture exactly as it was; every operation refuses a picture
// that is not valid.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "file_system.h"
#include "format_codes.h"
#include "raster.h"

namespace picarta {

class Picture {
public:
    Picture() = default;
    // Same as Picture() followed by Load(path, formatCode).
    Picture(const std::string& path, int formatCode);

    // Decodes the file at `path`. Format code 0 detects the format from the
    // contents, trying the decoders in DETECTION_ORDER (format_codes.h: BMP
    // first, WMF last); another code tries that decoder only. On failure the picture
    // keeps what it held and lastError() names the file and the reason.
    // The decode may use up to `threads` threads, the calling one included
    // (decoders.h); the picture is the same for any number. The file is read
    // through `fileSystem` (picture_file.h).
    bool Load(const std::string& path, int formatCode, unsigned threads = 1,
              FileSystem& fileSystem = realFileSystem());
    // The same on bytes already in memory; `name` is used in lastError().
    bool LoadFromMemory(std::span<const uint8_t> data, int formatCode,
                        const std::string& name = "picture", unsigned threads = 1);

    bool IsValid() const { return !image_.empty(); }
    uint32_t GetWidth() const { return IsValid() ? image_.width : 0; }
    uint32_t GetHeight() const { return IsValid() ? image_.height : 0; }
    uint32_t GetBpp() const { return IsValid() ? image_.bpp : 0; }
    // The code of the decoder that loaded the picture; 0 for a new picture.
    int GetType() const { return type_; }

    // Raises an indexed picture to 24 bits through its palette (alpha kept);
    // a 24-bit picture is left alone. Only 24 is accepted as `bpp`.
    bool IncreaseBpp(uint32_t bpp);
    // A quarter turn clockwise: W x H becomes H x W, the old left column,
    // read bottom to top, becomes the new top row.
    bool RotateRight();
    // Resizes to newWidth x newHeight by `method` (0 or any value other than
    // 1 and 2: bilinear, area-averaging when a 24-bit picture shrinks both
    // ways; 1: point; 2: cubic B-spline). Rows count from the bottom. Indexed
    // pictures and the alpha channel are point-sampled whatever the method.
    // Depth, palette, resolution and JPEG quality are kept. Same size:
    // nothing to do, true. A side of 0 or below, or no memory, gives false.
    bool Resample(long newWidth, long newHeight, int method);
    // Keeps columns left .. right-1 and rows top .. bottom-1 (rows from the
    // top). Bounds are clamped to the picture and swapped when reversed; an
    // empty rectangle gives false. Resets JPEG quality to 75, resolution to
    // 96 dpi and drops alpha.
    bool Crop(long left, long top, long right, long bottom);
    // The same crop made into `destination`, which is replaced on success
    // (this picture's format code with it); this picture stays as it is, so
    // a small part of a large one is copied without copying the rest.
    bool Crop(long left, long top, long right, long bottom, Picture& destination) const;
    // 255 * (v / 255) ^ (1 / gamma), truncated, on every channel value, or on
    // the palette of an indexed picture. `gamma` must be above 0.
    bool Gamma(float gamma);

    void SetJpegQuality(uint8_t quality) { jpegQuality_ = quality; }
    uint8_t GetJpegQuality() const { return jpegQuality_; }
    // Saves as baseline JFIF (formatCode 3 only) at the JPEG quality, creating
    // or truncating `path` (through `fileSystem`) before encoding. Refuses
    // invalid pictures and indexed pictures whose palette is not grey.
    bool Save(const std::string& path, int formatCode, FileSystem& fileSystem = realFileSystem());
    // The same stream as Save writes, into `stream` (replaced); `name` is used
    // in lastError().
    bool SaveToMemory(std::vector<uint8_t>& stream, int formatCode,
                      const std::string& name = "picture");

    // Why the last Load or Save failed, naming the file.
    const std::string& lastError() const { return lastError_; }
    // What the decoder of the last Load (or assign) had to mend to decode
    // its file (RasterImage::damage); operations keep it.
    const std::string& decodeDamage() const { return decodeDamage_; }

    // Direct access for decoders' callers, the window layer and tests.
    const RasterImage& raster() const { return image_; }
    // Replaces the picture by `image` as if `formatCode`'s decoder had loaded it.
    void assign(RasterImage image, int formatCode);

private:
    // Whether the picture may be saved in `formatCode`; sets lastError_ if not.
    bool canSaveAsJpeg(const std::string& name, int formatCode);

    RasterImage image_;
    int type_ = FORMAT_NONE;
    uint8_t jpegQuality_ = 75;
    std::string lastError_;
    std::string decodeDamage_;
};

}  // namespace picarta
