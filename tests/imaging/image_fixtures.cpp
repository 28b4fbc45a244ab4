/*
 * Supplies the picture tests with inputs, references and shared checks. Pictures are computed from
 * formulas or encoded through libpng and libjpeg from a layout that can ask for unusual file
 * features. Reference tools are run through the shell, and their PNM output is parsed into plain
 * samples. The remaining helpers run a decoder or a load with stdout and stderr captured, and sort
 * the result into decoded, damaged, refused or not claimed.
 */
#include "image_fixtures.h"

#include <algorithm>
#include <cctype>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <jpeglib.h>
#include <png.h>

#include <gtest/gtest.h>

#include "jpeg_errors.h"

namespace picarta::test {

// Red grows from left to right and green from top to bottom, each from 0 to 255; at width 5 the
// column x = 2 has red 2 * 255 / 4 = 127. Blue mixes both axes, so swapped rows or channels change
// the picture. A size of 1 divides by 1 instead of 0.
RasterImage gradientPicture(uint32_t width, uint32_t height) {
    RasterImage image;
    std::string error;
    if (!allocateRaster(image, width, height, 24, false, error)) throw std::runtime_error(error);
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = image.row(y);
        for (uint32_t x = 0; x < width; ++x) {
            row[3 * x] = uint8_t(x * 255 / (width > 1 ? width - 1 : 1));
            row[3 * x + 1] = uint8_t(y * 255 / (height > 1 ? height - 1 : 1));
            row[3 * x + 2] = uint8_t((x + 2 * y) * 255 / (width + 2 * height));
        }
    }
    return image;
}

RasterImage greyPalettePicture(uint32_t width, uint32_t height) {
    RasterImage image;
    std::string error;
    if (!allocateRaster(image, width, height, 8, false, error)) throw std::runtime_error(error);
    // Index and grey level are the same number, so the pixel bytes can be read as grey values
    // directly.
    for (size_t i = 0; i < 256; ++i) image.palette[i] = {uint8_t(i), uint8_t(i), uint8_t(i)};
    // The index grows to 200 along a row and by 3 per row, wrapping at 256: at the right edge of
    // row 19 it is 257 & 0xFF = 1.
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            image.row(y)[x] = uint8_t((x * 200 / (width > 1 ? width - 1 : 1) + y * 3) & 0xFF);
    return image;
}

namespace {

void appendToVector(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// libpng's default flush treats the io pointer as a FILE, and here it is a vector, so an empty
// function has to take its place.
void flushNothing(png_structp) {}

}  // namespace

// Writes the layout's samples as a PNG and returns the file's bytes. The samples are packed by
// hand into rows of the requested depth, since libpng is told to write them without any
// transformation. A libpng error comes out as a std::runtime_error.
std::vector<uint8_t> encodePng(const PngLayout& layout) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<uint8_t> bytes;
    int perPixel = 1;
    switch (layout.colourType) {
        case PNG_COLOR_TYPE_GRAY_ALPHA: perPixel = 2; break;
        case PNG_COLOR_TYPE_RGB: perPixel = 3; break;
        case PNG_COLOR_TYPE_RGB_ALPHA: perPixel = 4; break;
        default: perPixel = 1;
    }
    // Pack the samples into file rows.
    const size_t rowBytes = (size_t(layout.width) * perPixel * layout.bitDepth + 7) / 8;
    std::vector<uint8_t> image(rowBytes * layout.height, 0);
    for (uint32_t y = 0; y < layout.height; ++y) {
        uint8_t* row = image.data() + y * rowBytes;
        for (size_t i = 0; i < size_t(layout.width) * perPixel; ++i) {
            // at() throws if the layout has fewer samples than its size asks for.
            const uint16_t v = layout.samples.at(y * size_t(layout.width) * perPixel + i);
            if (layout.bitDepth == 16) {
                // PNG stores 16-bit samples with the high byte first.
                row[2 * i] = uint8_t(v >> 8);
                row[2 * i + 1] = uint8_t(v);
            } else if (layout.bitDepth == 8) {
                row[i] = uint8_t(v);
            } else {
                // Small samples fill a byte from its high end: at 2 bits, sample 1 starts at bit 2
                // and is shifted left by 8 - 2 - 2 = 4. A value too large for the depth would
                // spill into its neighbour. The row has to start zeroed because the bits are ORed
                // in.
                const size_t bit = i * layout.bitDepth;
                row[bit / 8] |= uint8_t(v << (8 - layout.bitDepth - bit % 8));
            }
        }
    }
    // libpng reports errors by jumping back to this point, where the structures are released
    // before the exception is thrown.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("libpng could not write the test file");
    }
    png_set_write_fn(png, &bytes, appendToVector, flushNothing);
    png_set_IHDR(png, info, layout.width, layout.height, layout.bitDepth, layout.colourType,
                 layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> plte;
    for (const PaletteEntry& e : layout.palette) plte.push_back({e.r, e.g, e.b});
    if (!plte.empty()) png_set_PLTE(png, info, plte.data(), int(plte.size()));
    png_color_16 trans{};
    // Palette transparency is a list of alpha bytes and may be shorter than the palette, the rest
    // counting as opaque. Grey and RGB pictures name one transparent colour instead.
    if (!layout.paletteAlpha.empty())
        png_set_tRNS(png, info, layout.paletteAlpha.data(), int(layout.paletteAlpha.size()), nullptr);
    if (layout.transparentGrey) {
        trans.gray = *layout.transparentGrey;
        png_set_tRNS(png, info, nullptr, 0, &trans);
    }
    if (layout.transparentRgb) {
        trans.red = layout.transparentRgb->r;
        trans.green = layout.transparentRgb->g;
        trans.blue = layout.transparentRgb->b;
        png_set_tRNS(png, info, nullptr, 0, &trans);
    }
    if (layout.pixelsPerMetre)
        png_set_pHYs(png, info, *layout.pixelsPerMetre, *layout.pixelsPerMetre, PNG_RESOLUTION_METER);
    // Written after the metric density, so this one stays if a layout asks for both.
    if (layout.physUnknownUnit) png_set_pHYs(png, info, 5000, 5000, PNG_RESOLUTION_UNKNOWN);
    std::vector<png_bytep> rows(layout.height);
    // The row pointers refer to the packed image, which must stay in place until png_write_png has
    // returned.
    for (uint32_t y = 0; y < layout.height; ++y) rows[y] = image.data() + y * rowBytes;
    png_set_rows(png, info, rows.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

// Writes the layout's samples as a JPEG in memory. The order of the settings matters:
// jpeg_set_defaults looks at the input colour space and resets the other parameters, and
// jpeg_set_colorspace resets the sampling factors and marker flags. The layout's own values
// therefore come after both.
std::vector<uint8_t> encodeJpeg(const JpegLayout& layout) {
    jpeg_compress_struct cinfo;
    JpegErrorManager errors;
    // The error manager has to be in place before jpeg_create_compress, which can already report
    // errors through it.
    cinfo.err = installJpegErrors(errors);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(buffer);
        throw std::runtime_error(std::string("libjpeg could not write the test file: ") +
                                 errors.message);
    }
    jpeg_create_compress(&cinfo);
    // Starting from a null buffer, libjpeg allocates the memory itself, and this function has to
    // free it. Pointer and size are final only after jpeg_finish_compress.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = layout.width;
    cinfo.image_height = layout.height;
    cinfo.input_components = layout.components;
    cinfo.in_color_space = J_COLOR_SPACE(layout.inColourSpace);
    jpeg_set_defaults(&cinfo);
    if (layout.jpegColourSpace >= 0) jpeg_set_colorspace(&cinfo, J_COLOR_SPACE(layout.jpegColourSpace));
    jpeg_set_quality(&cinfo, layout.quality, TRUE);
    if (layout.progressive) jpeg_simple_progression(&cinfo);
    // libjpeg keeps a pointer to this list, so it must live until compression ends and be handed
    // over after the last push_back.
    std::vector<jpeg_scan_info> script;
    // Sends each of the 63 AC coefficients in scans of its own, first without its low
    // acRefinements bits and then one bit more per scan. With 2, coefficient k has (Ah, Al) = (0,
    // 2), (2, 1), (1, 0), making 1 + 63 * 3 = 190 scans. Only component 0 is named, so this suits
    // single-component pictures.
    if (layout.acRefinements >= 0) {
        script.push_back({1, {0}, 0, 0, 0, 0});
        for (int k = 1; k < 64; ++k)
            for (int al = layout.acRefinements; al >= 0; --al)
                script.push_back({1, {0}, k, k, al == layout.acRefinements ? 0 : al + 1, al});
        cinfo.scan_info = script.data();
        cinfo.num_scans = int(script.size());
    }
    // An explicit scan list replaces the script above as well as the simple progression.
    if (!layout.scans.empty()) {
        script.clear();
        for (const JpegScan& scan : layout.scans) {
            jpeg_scan_info info{};
            info.comps_in_scan = int(scan.components.size());
            for (size_t i = 0; i < scan.components.size(); ++i) info.component_index[i] = scan.components[i];
            info.Ss = scan.ss;
            info.Se = scan.se;
            info.Ah = scan.ah;
            info.Al = scan.al;
            script.push_back(info);
        }
        cinfo.scan_info = script.data();
        cinfo.num_scans = int(script.size());
    }
    if (layout.lumaH > 0) cinfo.comp_info[0].h_samp_factor = layout.lumaH;
    if (layout.lumaV > 0) cinfo.comp_info[0].v_samp_factor = layout.lumaV;
    cinfo.restart_interval = layout.restartInterval;
    cinfo.optimize_coding = layout.optimize ? TRUE : FALSE;
    cinfo.arith_code = layout.arithmetic ? TRUE : FALSE;
    cinfo.write_JFIF_header = layout.jfif ? TRUE : FALSE;
    cinfo.density_unit = UINT8(layout.densityUnit);
    cinfo.X_density = layout.xDensity;
    cinfo.Y_density = layout.yDensity;
    if (!layout.adobeMarker) cinfo.write_Adobe_marker = FALSE;
    jpeg_start_compress(&cinfo, TRUE);
    // libjpeg takes extra markers only between jpeg_start_compress and the first scanline.
    if (!layout.exifApp1.empty())
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, layout.exifApp1.data(),
                          unsigned(layout.exifApp1.size()));
    const size_t stride = size_t(layout.width) * layout.components;
    while (cinfo.next_scanline < cinfo.image_height) {
        // libjpeg's row type is not const, though compression only reads the samples.
        JSAMPROW row = const_cast<JSAMPROW>(layout.samples.data() + cinfo.next_scanline * stride);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<uint8_t> bytes(buffer, buffer + size);
    std::free(buffer);
    return bytes;
}

// Reads binary grey (P5) or RGB (P6) data with a maximum of 255; other kinds return false. After
// "P6", a newline, "3 2", a newline, "255" and a newline, the samples start at byte 11 and number
// 3 * 2 * 3 = 18.
bool parsePnm(const std::vector<uint8_t>& bytes, Pnm& out) {
    size_t pos = 0;
    auto skipSpace = [&] {
        while (pos < bytes.size()) {
            if (bytes[pos] == '#') {
                while (pos < bytes.size() && bytes[pos] != '\n') ++pos;
            } else if (std::isspace(bytes[pos])) {
                ++pos;
            } else {
                break;
            }
        }
    };
    // Skips spaces and comments, then reads digits and stops right behind the last one. It fails
    // without touching value if no digit follows.
    auto number = [&](uint32_t& value) {
        skipSpace();
        if (pos >= bytes.size() || !std::isdigit(bytes[pos])) return false;
        value = 0;
        while (pos < bytes.size() && std::isdigit(bytes[pos])) value = value * 10 + (bytes[pos++] - '0');
        return true;
    };
    if (bytes.size() < 2 || bytes[0] != 'P' || (bytes[1] != '5' && bytes[1] != '6')) return false;
    out.channels = bytes[1] == '6' ? 3 : 1;
    pos = 2;
    uint32_t maxValue = 0;
    if (!number(out.width) || !number(out.height) || !number(maxValue) || maxValue != 255)
        return false;
    // skipSpace must not be used here: the first sample may itself have the value of a space or of
    // '#'.
    ++pos;  // the one whitespace byte before the samples
    const size_t count = size_t(out.width) * out.height * out.channels;
    if (bytes.size() - pos < count) return false;
    out.samples.assign(bytes.begin() + long(pos), bytes.begin() + long(pos + count));
    return true;
}

std::string toolMissing(const std::string& name) {
#ifdef _WIN32
    // The reference readings come from the Linux tools; Windows has no
    // ImageMagick or djpeg, and a Windows convert.exe is something else.
    return name + " is a Linux command-line tool that the Windows build does not have";
#else
    // An empty result means the tool is there; other results serve as the reason given to
    // GTEST_SKIP. The name goes into a shell command as it is, so it has to be a plain command
    // name.
    if (std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0) return {};
    return name + " is not installed";
#endif
}

// Collects the command's standard output as raw bytes. status is -1 if the pipe could not be
// opened and otherwise what pclose returns, which is 0 for a command that succeeded.
std::vector<uint8_t> runCommand(const std::string& command, int& status) {
    std::vector<uint8_t> output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        status = -1;
        return output;
    }
    uint8_t chunk[65536];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
        output.insert(output.end(), chunk, chunk + got);
    status = ::pclose(pipe);
    return output;
}

// Hands out the bytes piece by piece: 10 bytes read through a buffer of 4 come as 4, 4, 2 and then
// 0 for the end. The reader refers to bytes and given, so both must outlive it; given shows the
// caller how much was taken.
ReadNext readerOf(const std::vector<uint8_t>& bytes, size_t& given) {
    given = 0;
    return [&bytes, &given](std::span<uint8_t> buffer) {
        const size_t n = std::min(buffer.size(), bytes.size() - given);
        if (n == 0) return n;  // an empty vector's data() may be null
        std::memcpy(buffer.data(), bytes.data() + given, n);
        given += n;
        return n;
    };
}

int largestDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    // One more than two bytes can differ by, so different sizes fail whatever tolerance below 256
    // a test allows.
    if (a.size() != b.size()) return 256;
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}

void expectNotClaimed(DecodeFunction decode, const std::vector<std::vector<uint8_t>>& others) {
    for (size_t i = 0; i < others.size(); ++i) {
        RasterImage image;
        // Starting with text in error proves that the decoder clears it when it turns the data
        // down.
        std::string error = "stale";
        EXPECT_FALSE(decode(others[i], image, error, 1)) << "sample " << i;
        EXPECT_EQ(error, "") << "sample " << i;
    }
}

void expectEveryCutFails(DecodeFunction decode, const std::vector<uint8_t>& whole, size_t end,
                         size_t step, size_t signatureBytes) {
    // Tries each length up to 64 and then moves on by step, which must not be 0. end itself is not
    // tried. From signatureBytes on, the format is recognisable and a refusal needs a reason;
    // shorter data may be turned down with an empty error.
    for (size_t length = 0; length < end; length += (length < 64 ? 1 : step)) {
        RasterImage image;
        std::string error;
        Silence silence;
        EXPECT_FALSE(decode(std::span<const uint8_t>(whole.data(), length), image, error, 1)) << length;
        silence.expectNothingPrinted();
        if (length >= signatureBytes) {
            EXPECT_FALSE(error.empty()) << length;
        }
    }
}

// Starts both captures. gtest allows one capture per stream at a time, so one Silence has to be
// finished before the next begins. Reading a capture ends it, so call either finish or
// expectNothingPrinted, and once.
Silence::Silence() {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
}

std::string Silence::finish() {
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    return out + err;
}

void Silence::expectNothingPrinted() {
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

LoadedPicture loadQuietly(std::span<const uint8_t> data, const std::string& name,
                          unsigned threads) {
    LoadedPicture result;
    Silence silence;
    // The outcome is only recorded here, so that tests of failing files can use this function as
    // well.
    result.ok = result.picture.LoadFromMemory(data, 0, name, threads);
    silence.expectNothingPrinted();
    return result;
}

namespace {

// A decoded picture's size, depth and buffers fit one another.
bool expectWholePicture(const RasterImage& image) {
    // Pixel data takes bytesPerPixel() bytes for each pixel, alpha is absent or one byte for each,
    // and an indexed picture has a full palette of 1 << bpp entries. A 5 x 3 picture at 24 bits
    // thus needs 45 pixel bytes and 0 or 15 alpha bytes.
    const size_t pixels = size_t(image.width) * image.height;
    const bool whole = !image.empty() && image.pixels.size() == pixels * image.bytesPerPixel() &&
                       (image.alpha.empty() || image.alpha.size() == pixels) &&
                       (!image.isIndexed() || image.palette.size() == (size_t(1) << image.bpp));
    EXPECT_TRUE(whole) << "decoded " << image.width << " x " << image.height << " at " << image.bpp
                       << " bits with " << image.pixels.size() << " pixel bytes, "
                       << image.alpha.size() << " alpha bytes, " << image.palette.size()
                       << " palette entries";
    return whole;
}

}  // namespace

// A decoder that fails with an empty error has not claimed the data. A picture whose buffers do
// not fit is counted as Refused, after expectWholePicture has already failed the test.
DecodeOutcome outcomeOf(bool decoded, const RasterImage& image, const std::string& error) {
    if (!decoded) return error.empty() ? DecodeOutcome::NotClaimed : DecodeOutcome::Refused;
    if (!expectWholePicture(image)) return DecodeOutcome::Refused;
    return image.damage.empty() ? DecodeOutcome::Decoded : DecodeOutcome::Damaged;
}

// The same for a whole load, where NotClaimed does not occur: a failed load must give a reason,
// and an empty one fails the test.
DecodeOutcome outcomeOf(bool loaded, const Picture& picture) {
    if (!loaded) {
        EXPECT_NE(picture.lastError(), "") << "refused without a reason";
        return DecodeOutcome::Refused;
    }
    if (!expectWholePicture(picture.raster())) return DecodeOutcome::Refused;
    return picture.decodeDamage().empty() ? DecodeOutcome::Decoded : DecodeOutcome::Damaged;
}

}  // namespace picarta::test
