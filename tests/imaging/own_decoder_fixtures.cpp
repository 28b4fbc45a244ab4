/*
 * Builds test files in memory or through ImageMagick's convert, and turns decoded pictures into
 * plain bytes that can be compared. For a cross-check, convert writes a file, Picture loads it
 * with detection, and both the loaded raster and convert's own reading of the same file are
 * reduced to RGB bytes, plus opacity where asked. The sample builders instead return named byte
 * buffers that detection tests feed to the decoders. The helpers here share no state beyond the
 * files convert leaves in the caller's folder.
 */
#include "own_decoder_fixtures.h"

#include <cstdlib>
#include <filesystem>
#include <png.h>

#include <gtest/gtest.h>

#include "image_fixtures.h"
#include "picture.h"

namespace picarta::test {

// Below 8 bits the leftmost pixel takes the highest bits of its byte: at 4 bits the row {1, 2, 3}
// becomes 0x12 0x30, then two zero bytes of padding. Those depths must divide 8, and each value
// must fit in its bits, since a larger one would be ORed into its left neighbour.
std::vector<uint8_t> packBmpRows(const std::vector<std::vector<uint32_t>>& rows, unsigned bits) {
    std::vector<uint8_t> out;
    for (const auto& row : rows) {
        std::vector<uint8_t> bytes;
        if (bits < 8) {
            bytes.assign((row.size() * bits + 7) / 8, 0);
            for (size_t x = 0; x < row.size(); ++x)
                bytes[x * bits / 8] |= uint8_t(row[x] << (8 - bits - (x * bits) % 8));
        } else {
            for (uint32_t v : row) {
                if (bits == 24) {
                    bytes.insert(bytes.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16)});
                } else {
                    for (unsigned b = 0; b < bits; b += 8) bytes.push_back(uint8_t(v >> b));
                }
            }
        }
        // Rounds up to a multiple of four: 5 bytes become 8, while 4 stay 4.
        bytes.resize((bytes.size() + 3) / 4 * 4, 0);
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

// 24-bit rows already hold R, G, B and are copied as they are. Any other depth is read as one
// palette index per byte, even for a 1-bit picture, so this does not suit rasters with packed
// pixels.
std::vector<uint8_t> rgbOf(const RasterImage& image) {
    std::vector<uint8_t> out;
    out.reserve(size_t(image.width) * image.height * 3);
    for (uint32_t y = 0; y < image.height; ++y) {
        const uint8_t* row = image.row(y);
        for (uint32_t x = 0; x < image.width; ++x) {
            if (image.bpp == 24) {
                out.insert(out.end(), row + 3 * x, row + 3 * x + 3);
            } else {
                const PaletteEntry& e = image.palette.at(row[x]);
                out.insert(out.end(), {e.r, e.g, e.b});
            }
        }
    }
    return out;
}

bool haveConvert() { return toolMissing("convert").empty(); }

// The shell parses the string, so callers must quote whatever it would split or expand. The result
// is true only when convert itself exits with 0.
bool runConvert(const std::string& arguments) {
    return std::system(("convert " + arguments + " >/dev/null 2>&1").c_str()) == 0;
}

namespace {

// ImageMagick's output; its complaints go nowhere.
std::vector<uint8_t> readCommand(const std::string& command) {
    // The status is dropped on purpose of the interface: callers get only the bytes, so a failed
    // convert has to show up as a mismatch in their comparison.
    int status = 0;
    return runCommand(command + " 2>/dev/null", status);
}

// A flat grey 8 x 8 JPEG with libjpeg's default settings.
std::vector<uint8_t> jpegSample() {
    JpegLayout layout;
    layout.width = layout.height = 8;
    layout.quality = 75;
    layout.densityUnit = 0;
    layout.xDensity = layout.yDensity = 1;
    layout.samples.assign(8 * 8 * 3, 0x80);
    return encodeJpeg(layout);
}

}  // namespace

// The single quotes also keep the shell from taking [0] as a file name pattern.
std::vector<uint8_t> convertToRgb(const std::string& path) {
    return readCommand("convert '" + path + "[0]' -auto-orient -depth 8 rgb:-");
}

std::vector<uint8_t> convertToAlpha(const std::string& path) {
    return readCommand("convert '" + path + "[0]' -auto-orient -alpha extract -depth 8 gray:-");
}

// The ASSERT macros leave only this function, at the first case that fails that way, and the
// remaining cases are then not run. A caller that must stop as well has to check for the fatal
// failure itself.
void expectLoadsAsImageMagickReads(const ScratchDir& dir, const std::string& source,
                                   std::initializer_list<ConvertCase> cases, int type,
                                   uint32_t width, uint32_t height, AlphaCheck alpha) {
    for (const ConvertCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string output = c.name;
        // Without a colon find gives npos, and adding 1 wraps it to 0, so the prefix is empty and
        // the whole name is kept. "BMP3:a.bmp" gives 5: the prefix "BMP3:" goes in front of the
        // full path and "a.bmp" becomes the file's name.
        const size_t prefix = output.find(':') + 1;  // 0 without a prefix
        const std::string path = dir.file(output.substr(prefix));
        ASSERT_TRUE(runConvert(source + " " + c.options + " " + output.substr(0, prefix) + path));
        Picture picture;
        ASSERT_TRUE(picture.Load(path, 0)) << picture.lastError();
        EXPECT_EQ(picture.GetType(), type);
        EXPECT_EQ(picture.GetWidth(), width);
        EXPECT_EQ(picture.GetHeight(), height);
        EXPECT_EQ(picture.GetBpp(), c.bpp);
        std::vector<uint8_t> rgb = convertToRgb(path);
        // WhenHeld skips the check if the decoder kept no alpha. Always compares regardless, so a
        // missing alpha plane fails against convert's opacity bytes.
        const bool compareAlpha =
            alpha == AlphaCheck::Always || (alpha == AlphaCheck::WhenHeld && !picture.raster().alpha.empty());
        std::vector<uint8_t> opacity = compareAlpha ? convertToAlpha(path) : std::vector<uint8_t>();
        if (c.fourBitChannels) {
            // Copies the high nibble into the empty low one: 0xA0 becomes 0xAA and 240 becomes
            // 255, which matches the decoders' widening.
            for (uint8_t& v : rgb) v = uint8_t(v | v >> 4);
            for (uint8_t& v : opacity) v = uint8_t(v | v >> 4);
        }
        EXPECT_EQ(rgbOf(picture.raster()), rgb);
        if (compareAlpha) {
            EXPECT_EQ(picture.raster().alpha, opacity);
        }
    }
}

std::vector<uint8_t> tinyPng() {
    // Zeroing matters: libpng requires the structure's opaque pointer to be null before the first
    // call.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = 3;
    image.height = 2;
    image.format = PNG_FORMAT_RGBA;
    const uint8_t pixels[2 * 3 * 4] = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0,
                                       10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255};
    png_alloc_size_t size = 0;
    // With a null buffer libpng only reports the size needed. The second call writes the file and
    // sets size to the bytes really used, hence the final resize. Either failure returns an empty
    // vector.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels, 0, nullptr)) return {};
    std::vector<uint8_t> out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels, 0, nullptr)) return {};
    out.resize(size);
    return out;
}

// Four sizes times fourteen targets give at most 56 samples. A combination convert cannot write is
// skipped rather than reported, so callers should check how many came back.
std::vector<NamedBytes> imageMagickSamples(const std::string& folder) {
    std::vector<NamedBytes> samples;
    if (!haveConvert()) return samples;
    const char* sizes[] = {"1x1", "2x17", "16x16", "100x3"};
    const char* targets[] = {"x.gif",          "x.png",          "x.jpg",   "x.bmp", "BMP2:x2.bmp",
                             "x.tif",          "-compress lzw x-lzw.tif", "-compress zip x-zip.tif",
                             "-compress jpeg x-jpeg.tif", "x.pcx", "x.ico",   "x.tga",
                             "-compress RLE x-rle.tga",   "x.wbmp"};
    int n = 0;
    for (const char* size : sizes) {
        for (const char* target : targets) {
            std::string t = target;
            // The last space parts options from name: "-compress lzw x-lzw.tif" gives "-compress
            // lzw" and "x-lzw.tif". An encoder prefix is then cut off the name, because it must
            // precede the whole path on the command line but not be part of the path read back.
            size_t space = t.rfind(' ');
            std::string options = space == std::string::npos ? "" : t.substr(0, space);
            std::string name = space == std::string::npos ? t : t.substr(space + 1);
            std::string prefix;
            if (size_t colon = name.find(':'); colon != std::string::npos) {
                prefix = name.substr(0, colon + 1);
                name = name.substr(colon + 1);
            }
            // The running number keeps files apart, as the same target names recur for every size.
            const std::string path = folder + "/" + std::to_string(n++) + "-" + name;
            if (!runConvert(std::string("-size ") + size + " gradient:'#ff8000-#0040c0' " + options +
                            " " + prefix + path))
                continue;
            if (!std::filesystem::is_regular_file(path)) continue;
            // The sample's name ends with the target's file name, and the detection test picks the
            // expected format from that extension.
            samples.push_back({std::string(size) + " " + target, readFile(path)});
        }
    }
    return samples;
}

// Tests select samples by these names, for instance by the prefixes "text" and "noise", so
// renaming one can silently drop it from a test.
std::vector<NamedBytes> otherFormatSamples() {
    std::vector<NamedBytes> samples;
    samples.push_back({"JPEG", jpegSample()});
    samples.push_back({"PNG", tinyPng()});
    // GIF89a, 1 x 1, two-colour global table, one LZW-coded pixel.
    samples.push_back({"GIF", Bytes()
                                  .text("GIF89a")
                                  .bytes({1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255})
                                  .bytes({0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0})
                                  .u8(0x3B)
                                  .data});
    // Baseline little- and big-endian TIFF headers with a one-entry IFD.
    samples.push_back({"TIFF-II", Bytes()
                                      .text("II*")
                                      .u8(0)
                                      .u32(8)
                                      .u16(1)
                                      .u16(256).u16(3).u32(1).u32(4)
                                      .u32(0)
                                      .fill(16, 0)
                                      .data});
    // Spelled out byte by byte because Bytes writes integers little-endian only. The 16-bit value
    // 4 sits at the front of its four-byte field, giving 0, 4, 0, 0.
    samples.push_back({"TIFF-MM", Bytes()
                                      .text("MM")
                                      .bytes({0, 42, 0, 0, 0, 8, 0, 1, 1, 0, 0, 3, 0, 0, 0, 1})
                                      .bytes({0, 4, 0, 0, 0, 0, 0, 0})
                                      .fill(16, 0)
                                      .data});
    // A placeable metafile and a plain one: header, one record, end record.
    Bytes plainWmf;
    plainWmf.u16(1).u16(9).u16(0x300).u32(18 + 3 + 3).u16(0).u32(5).u16(0);
    // Record sizes count 16-bit words and include the size field: two words of size, one of
    // function and two of parameters make 5. The end record has no parameters and so takes 3.
    plainWmf.u32(5).u16(0x020B).u16(0).u16(0);  // SetWindowOrg
    plainWmf.u32(3).u16(0);                     // end of file
    Bytes placeable;
    placeable.u32(0x9AC6CDD7).u16(0).u16(0).u16(0).u16(100).u16(50).u16(1440).u32(0).u16(0);
    placeable.append(plainWmf.data);
    samples.push_back({"WMF-placeable", placeable.data});
    samples.push_back({"WMF-plain", plainWmf.data});
    samples.push_back({"text", Bytes().text("Hello, world.\nThis is not a picture.\n").data});
    samples.push_back({"csv", Bytes().text("a,b,c\n1,2,3\n4,5,6\n7,8,9\n10,11,12\n").data});
    samples.push_back({"blank-lines", Bytes().text("\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n").data});
    samples.push_back({"zeros", std::vector<uint8_t>(300, 0)});
    samples.push_back({"ones", std::vector<uint8_t>(300, 0xFF)});
    // Deterministic noise of a few lengths.
    uint32_t state = 12345;
    // The state runs on from one length to the next, so a shorter sample is not a prefix of a
    // longer one, and inserting or reordering lengths changes the bytes of those after it.
    for (size_t length : {17u, 64u, 333u, 4096u}) {
        std::vector<uint8_t> noise(length);
        for (uint8_t& b : noise) {
            state = state * 1103515245u + 12345u;
            // Takes bits 16 to 23, since the low bits of such a generator repeat after short
            // periods.
            b = uint8_t(state >> 16);
        }
        samples.push_back({"noise-" + std::to_string(length), noise});
    }
    return samples;
}

}  // namespace picarta::test
