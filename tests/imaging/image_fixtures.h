#pragma once
// Pictures and files made inside the tests: PNG and JPEG encoders driven
// through libpng and libjpeg with every option the decoder tests need, a PNM
// reader for the output of djpeg and ImageMagick, a command runner, and
// loading that checks the libraries behind a decoder printed nothing.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "decode_work.h"
#include "decoders.h"
#include "picture.h"
#include "raster.h"

namespace picarta::test {

// A 24-bit picture with a smooth, asymmetric pattern (no two corners alike).
RasterImage gradientPicture(uint32_t width, uint32_t height);
// An 8-bit picture with the grey palette, pixel values from a pattern.
RasterImage greyPalettePicture(uint32_t width, uint32_t height);

struct PngLayout {
    uint32_t width = 0, height = 0;
    int colourType = 0;  // PNG_COLOR_TYPE_*
    int bitDepth = 8;
    bool interlaced = false;
    // Samples in file depth, channel by channel, rows top first.
    std::vector<uint16_t> samples;
    std::vector<PaletteEntry> palette;    // PLTE
    std::vector<uint8_t> paletteAlpha;    // tRNS for a palette
    std::optional<uint16_t> transparentGrey;
    std::optional<PaletteEntry> transparentRgb;  // 8-bit RGB only
    std::optional<uint32_t> pixelsPerMetre;      // pHYs, unit metre
    bool physUnknownUnit = false;                // pHYs with unit 0
};
std::vector<uint8_t> encodePng(const PngLayout& layout);

// One scan of a progressive script: components by index, coefficients
// ss .. se, successive approximation ah -> al.
struct JpegScan {
    std::vector<int> components;
    int ss = 0, se = 0, ah = 0, al = 0;
};

struct JpegLayout {
    uint32_t width = 0, height = 0;
    int components = 3;
    int inColourSpace = 2;   // J_COLOR_SPACE of the samples (JCS_RGB)
    int jpegColourSpace = -1;  // jpeg_set_colorspace when >= 0
    bool adobeMarker = true;   // only changes anything for CMYK/YCCK
    bool jfif = true;
    int densityUnit = 1;
    uint16_t xDensity = 96, yDensity = 96;
    int quality = 90;
    bool progressive = false;
    // For one component: a progressive script of one DC scan and, for each
    // of the 63 AC coefficients, a first scan and this many refinements
    // (64 + 63 x refinements scans), when not negative.
    int acRefinements = -1;
    std::vector<JpegScan> scans;  // a progressive script of its own, when not empty
    int lumaH = 0, lumaV = 0;     // the first component's sampling factors, when not 0
    unsigned restartInterval = 0;
    bool optimize = false;        // Huffman tables made for the picture
    bool arithmetic = false;
    std::vector<uint8_t> samples;
    std::vector<uint8_t> exifApp1;  // payload of an APP1 marker, when not empty
};
std::vector<uint8_t> encodeJpeg(const JpegLayout& layout);

// A binary PPM (P6) or PGM (P5) picture.
struct Pnm {
    uint32_t width = 0, height = 0;
    int channels = 0;
    std::vector<uint8_t> samples;
};
bool parsePnm(const std::vector<uint8_t>& bytes, Pnm& out);

// Reads `bytes` from their start, as an estimate reads a file's first
// bytes; `given` counts the bytes handed out.
ReadNext readerOf(const std::vector<uint8_t>& bytes, size_t& given);

// The largest difference between two samples at the same place; 256 when
// the sizes differ.
int largestDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

// Runs a shell command and returns its standard output; `status` gets the
// exit status.
std::vector<uint8_t> runCommand(const std::string& command, int& status);

// Empty when the command-line tool `name` (djpeg, convert) can be run here;
// else the reason it cannot, for a skipped test to print.
std::string toolMissing(const std::string& name);

// Captures standard output and standard error from construction until
// finish() or expectNothingPrinted(); call one of them once.
class Silence {
public:
    Silence();
    // Both streams' text.
    std::string finish();
    // Expects each stream empty.
    void expectNothingPrinted();
};

// Expects `decode` to turn down each of `others` as not of its format: false,
// with the error set to empty (it starts out holding a stale text).
void expectNotClaimed(DecodeFunction decode, const std::vector<std::vector<uint8_t>>& others);

// Expects `decode` to fail on `whole` cut to every length below `end`
// (every `step` bytes from 64 on), printing nothing, and to give a reason
// once the cut holds the format's `signatureBytes`.
void expectEveryCutFails(DecodeFunction decode, const std::vector<uint8_t>& whole, size_t end,
                         size_t step, size_t signatureBytes);

// What a decode of hostile or damaged data came to. Whatever the data, it is
// one of these, never a "success" without a whole picture.
enum class DecodeOutcome {
    Decoded,
    Damaged,     // decoded, and the decoder says what it mended
    Refused,     // with a reason
    NotClaimed,  // by a decoder, as not its format (no reason), for the next one to try
};

// The outcome of a decode that returned `decoded` with `image` and `error`,
// checked to be consistent: a decoded picture has a size, a depth and
// buffers that fit them. An inconsistent one fails the calling test and
// counts as refused.
DecodeOutcome outcomeOf(bool decoded, const RasterImage& image, const std::string& error);
// The same for a Picture::Load or LoadFromMemory that returned `loaded`,
// which always says why it refused.
DecodeOutcome outcomeOf(bool loaded, const Picture& picture);

// Picture::LoadFromMemory of `data` under `name`, detecting the format, its
// decode on up to `threads` threads, with the expectation that nothing was
// printed on the way.
struct LoadedPicture {
    bool ok = false;
    Picture picture;
};
LoadedPicture loadQuietly(std::span<const uint8_t> data, const std::string& name,
                          unsigned threads = 1);

}  // namespace picarta::test
