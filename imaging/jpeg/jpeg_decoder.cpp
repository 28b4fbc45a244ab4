// JPEG decoding through libjpeg, from memory.
//
// libjpeg runs with its default decompression parameters (accurate integer
// DCT, fancy upsampling), so the pixels are exactly libjpeg's. Its fatal
// errors come back here through longjmp and its warnings are never printed.
//
// Decisions:
// - A stream cut short inside the image data is accepted: libjpeg warns
//   ("premature end of data") and fills the missing part grey, and that
//   picture is what the file holds. A stream with no scan at all (cut in the
//   headers, or tables only) is refused.
// - CMYK and YCCK become RGB as R = C' x K' / 255 (likewise G from M', B from
//   Y'), rounded, where C', M', Y', K' are the amounts of light left: with an
//   Adobe marker the stored values are inverted already (Photoshop's habit,
//   also what libjpeg writes for CMYK) and are used as they are; without one
//   they are ink amounts and are inverted first.
// - The JFIF density gives the resolution when its unit is dots per inch, or
//   dots per centimetre converted to dpi (x 2.54, rounded); otherwise the
//   picture keeps 96 dpi.
// - EXIF orientation is not applied.

#include "jpeg_decoder.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <new>
#include <vector>

#include <jpeglib.h>

#include "jpeg_errors.h"
#include "jpeg_rows.h"
#if PICARTA_PARALLEL_JPEG
#include "jpeg_threaded_decode.h"
#endif

namespace picarta {

namespace {

// A progressive stream may hold any number of scans, each one a full pass
// over the picture; a few hundred is more than any real encoder writes.
constexpr int MAX_SCANS = 500;  // keep the message below in step

#if PICARTA_PARALLEL_JPEG
// A stream whose decode may go to decodeJpegOnThreads: progressive (taken
// on one thread too where it makes the rows itself), or sequential when the
// decode may use several threads.
bool mayDecodeOnThreads(const jpeg_decompress_struct& cinfo, unsigned threads) {
    const bool colour = cinfo.num_components == 3 &&
                        (cinfo.jpeg_color_space == JCS_YCbCr || cinfo.jpeg_color_space == JCS_RGB);
    const bool grey = cinfo.num_components == 1 && cinfo.jpeg_color_space == JCS_GRAYSCALE;
    return (cinfo.progressive_mode || threads >= 2) && !cinfo.arith_code &&
           cinfo.data_precision == 8 && (colour || grey);
}
#endif

void limitScans(j_common_ptr cinfo) {
    auto* dinfo = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (dinfo->is_decompressor && dinfo->input_scan_number > MAX_SCANS) {
        jpegFail(*reinterpret_cast<JpegErrorManager*>(cinfo->err), "more than 500 scans");
    }
}

uint8_t lightTimesLight(unsigned a, unsigned b) {
    // Rounded a * b / 255 without floating point.
    return uint8_t((2 * a * b + 255) / 510);
}

uint32_t densityToDpi(UINT8 unit, UINT16 density) {
    if (unit == 1) return density;
    return uint32_t((uint64_t(density) * 254 + 50) / 100);  // unit 2: dots per cm
}

// Everything that touches libjpeg, kept apart so that no object with a
// destructor lives across the setjmp.
bool decodeWithLibjpeg(std::span<const uint8_t> data, JpegRowSink& sink, std::string& error,
                       std::vector<JSAMPLE>& cmykRow, [[maybe_unused]] unsigned threads) {
    jpeg_decompress_struct cinfo{};
    JpegErrorManager errors;
    cinfo.err = installJpegErrors(errors);
    errors.base.emit_message = jpegCountWarning;
    jpeg_progress_mgr progress{};
    progress.progress_monitor = limitScans;

    if (setjmp(errors.jump)) {
        error = errors.message;
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.progress = &progress;
    jpeg_mem_src(&cinfo, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&cinfo, TRUE);

    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    const bool grey = cinfo.jpeg_color_space == JCS_GRAYSCALE;
    if (cinfo.jpeg_color_space == JCS_UNKNOWN) {
        std::snprintf(errors.message, sizeof errors.message,
                      "unsupported colour space with %d components", cinfo.num_components);
        std::longjmp(errors.jump, 1);
    }
    cinfo.out_color_space = grey ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_RGB;
    const bool inverted = cmyk && cinfo.saw_Adobe_marker;

    JpegRowsInfo info;
    info.width = cinfo.image_width;
    info.height = cinfo.image_height;
    info.grey = grey;
    if (cinfo.saw_JFIF_marker && (cinfo.density_unit == 1 || cinfo.density_unit == 2) &&
        cinfo.X_density != 0 && cinfo.Y_density != 0) {
        info.xDpi = densityToDpi(cinfo.density_unit, cinfo.X_density);
        info.yDpi = densityToDpi(cinfo.density_unit, cinfo.Y_density);
    }
    // The sink sizes its picture (and refuses one too large) before libjpeg
    // allocates anything for the image itself.
    if (!sink.begin(info, error)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
#if PICARTA_PARALLEL_JPEG
    // Our own decoder may make the rows instead (jpeg_parallel/); a build
    // without it has libjpeg decode every stream, on this thread. It takes
    // only streams libjpeg would find no fault with, and tells of none: one
    // whose header libjpeg warned of already stays with libjpeg, which tells.
    if (errors.base.num_warnings == 0 && mayDecodeOnThreads(cinfo, threads)) {
        const ThreadedDecode threaded = decodeJpegOnThreads(
            data, info, cinfo.jpeg_color_space, cinfo.out_color_space, sink, threads, error);
        if (threaded == ThreadedDecode::abandoned) {
            // The usual decode starts the picture over.
            if (!sink.begin(info, error)) {
                jpeg_destroy_decompress(&cinfo);
                return false;
            }
        } else if (threaded != ThreadedDecode::declined) {
            jpeg_destroy_decompress(&cinfo);
            return threaded == ThreadedDecode::decoded;
        }
    }
#endif
    if (cmyk) {
        try {
            cmykRow.resize(size_t(cinfo.image_width) * 4);
        } catch (const std::bad_alloc&) {
            error = "out of memory for a CMYK row";
            jpeg_destroy_decompress(&cinfo);
            return false;
        }
    }

    jpeg_start_decompress(&cinfo);
    if (cinfo.output_width != info.width || cinfo.output_height != info.height) {
        jpegFail(errors, "unexpected output size");
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        const JDIMENSION first = cinfo.output_scanline;
        if (!cmyk) {
            // Straight into the sink's rows, as many as libjpeg will give in
            // one call: its RGB output is our layout, so nothing is copied.
            JSAMPROW rows[16];
            const JDIMENSION count = std::min<JDIMENSION>(16, cinfo.output_height - first);
            sink.place(first, count, rows);
            const JDIMENSION done = jpeg_read_scanlines(&cinfo, rows, count);
            if (done == 0) {
                jpegFail(errors, "no scanline decoded");
            }
            sink.take(first, done);
            continue;
        }
        uint8_t* target = nullptr;
        sink.place(first, 1, &target);
        JSAMPROW row = cmykRow.data();
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) {
            jpegFail(errors, "no scanline decoded");
        }
        for (uint32_t x = 0; x < info.width; ++x) {
            const JSAMPLE* in = cmykRow.data() + size_t(x) * 4;
            unsigned c = in[0], m = in[1], y = in[2], k = in[3];
            if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
            target[3 * x] = lightTimesLight(c, k);
            target[3 * x + 1] = lightTimesLight(m, k);
            target[3 * x + 2] = lightTimesLight(y, k);
        }
        sink.take(first, 1);
    }
    // The rest of the stream (markers after the image) does not matter, and a
    // stream cut short has no end to find: stop here.
    sink.damage = jpegDamage(errors);
    jpeg_abort_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// The whole picture in memory: rows go straight into the raster.
class RasterSink final : public JpegRowSink {
public:
    explicit RasterSink(RasterImage& out) : out_(out) {}
    bool begin(const JpegRowsInfo& info, std::string& error) override {
        if (!allocateRaster(out_, info.width, info.height, info.grey ? 8 : 24, false, error))
            return false;
        if (info.grey)
            for (size_t i = 0; i < 256; ++i) out_.palette[i] = {uint8_t(i), uint8_t(i), uint8_t(i)};
        out_.xDpi = info.xDpi;
        out_.yDpi = info.yDpi;
        return true;
    }
    void place(uint32_t first, uint32_t count, uint8_t** rows) override {
        for (uint32_t i = 0; i < count; ++i) rows[i] = out_.row(first + i);
    }
    void take(uint32_t, uint32_t) override {}

private:
    RasterImage& out_;
};

}  // namespace

bool decodeJpegRows(std::span<const uint8_t> data, JpegRowSink& sink, std::string& error,
                    unsigned threads) {
    // Only data that opens with SOI is a JPEG; anything else is not ours.
    if (data.size() < 2 || data[0] != 0xFF || data[1] != 0xD8) return false;
    std::vector<JSAMPLE> cmykRow;
    return decodeWithLibjpeg(data, sink, error, cmykRow, std::max(1u, threads));
}

bool decodeJpeg(std::span<const uint8_t> data, RasterImage& out, std::string& error,
                unsigned threads) {
    if (data.size() < 2 || data[0] != 0xFF || data[1] != 0xD8) return false;
    RasterSink sink(out);
    if (decodeJpegRows(data, sink, error, threads)) {
        out.damage = std::move(sink.damage);
        return true;
    }
    if (error.empty()) error = "not a valid JPEG stream";
    out = RasterImage{};
    return false;
}

}  // namespace picarta
