// Our own decode of progressive JPEGs against libjpeg's on arbitrary bytes:
// when it takes a stream, every row must be libjpeg's and libjpeg must find
// no fault with it; through the usual decode with threads allowed, the
// picture and the damage told must be libjpeg's alone.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <csetjmp>

#include "jpeg_decoder.h"
#include "jpeg_errors.h"
#include "jpeg_rows.h"
#include "jpeg_threaded_decode.h"

namespace {

class Rows final : public picarta::JpegRowSink {
public:
    bool begin(const picarta::JpegRowsInfo& info, std::string&) override {
        // Large pictures only cost time here; the decoders' limits are fuzzed elsewhere.
        if (uint64_t(info.width) * info.height > 250'000) return false;
        info_ = info;
        stride_ = size_t(info.width) * (info.grey ? 1 : 3);
        pixels.assign(stride_ * info.height, 0);
        next = 0;
        return true;
    }
    void place(uint32_t first, uint32_t count, uint8_t** rows) override {
        if (first != next || count > 16) __builtin_trap();
        for (uint32_t i = 0; i < count; ++i) rows[i] = pixels.data() + (first + i) * stride_;
    }
    void take(uint32_t first, uint32_t count) override { next = first + count; }
    const picarta::JpegRowsInfo& info() const { return info_; }

    std::vector<uint8_t> pixels;
    uint32_t next = 0;

private:
    picarta::JpegRowsInfo info_;
    size_t stride_ = 0;
};

// What libjpeg alone warned of: how many times, how many of them in the
// header, and the damage the usual decode tells for them.
struct Warnings {
    long count = 0, inHeader = 0;
    std::string damage;
};

// How libjpeg alone fared: the stream is not one the threaded decode could
// take, or libjpeg failed on it once its header was read, or decoded it.
enum class Libjpeg { notTaken, failed, decoded };

// libjpeg's own rows of the stream into `rows` (begun with the header's
// size), grey or RGB as the usual decode asks for them, the colour space of
// its header, and its warnings. No object with a destructor lives across a
// libjpeg call: a failure jumps.
Libjpeg libjpegRows(std::span<const uint8_t> stream, Rows& rows, J_COLOR_SPACE& space, Warnings& warnings,
                    std::string& error) {
    jpeg_decompress_struct cinfo{};
    picarta::JpegErrorManager errors;
    cinfo.err = picarta::installJpegErrors(errors);
    errors.base.emit_message = picarta::jpegCountWarning;
    volatile bool begun = false;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return begun ? Libjpeg::failed : Libjpeg::notTaken;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, stream.data(), static_cast<unsigned long>(stream.size()));
    jpeg_read_header(&cinfo, TRUE);
    warnings.inHeader = errors.base.num_warnings;
    space = cinfo.jpeg_color_space;
    const bool grey = space == JCS_GRAYSCALE;
    if (!cinfo.progressive_mode || !(grey || space == JCS_YCbCr || space == JCS_RGB)) {
        jpeg_destroy_decompress(&cinfo);
        return Libjpeg::notTaken;
    }
    cinfo.out_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    picarta::JpegRowsInfo info;
    info.width = cinfo.image_width;
    info.height = cinfo.image_height;
    info.grey = grey;
    // Refused before libjpeg allocates anything for a picture that large.
    if (!rows.begin(info, error)) {
        jpeg_destroy_decompress(&cinfo);
        return Libjpeg::notTaken;
    }
    begun = true;
    jpeg_start_decompress(&cinfo);
    if (cinfo.output_width != info.width || cinfo.output_height != info.height) {
        jpeg_destroy_decompress(&cinfo);
        return Libjpeg::notTaken;
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        const uint32_t first = cinfo.output_scanline;
        uint8_t* row = nullptr;
        rows.place(first, 1, &row);
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) break;
        rows.take(first, 1);
    }
    const bool whole = rows.next == info.height;
    warnings.count = errors.base.num_warnings;
    warnings.damage = picarta::jpegDamage(errors);
    jpeg_abort_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return whole ? Libjpeg::decoded : Libjpeg::failed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> stream(data, size);
    Rows usual;
    J_COLOR_SPACE space = JCS_UNKNOWN;
    Warnings warnings;
    std::string error;
    const Libjpeg libjpeg = libjpegRows(stream, usual, space, warnings, error);
    if (libjpeg == Libjpeg::notTaken) return 0;
    constexpr unsigned THREADS = 3;
    Rows threaded;
    threaded.begin(usual.info(), error);
    const picarta::ThreadedDecode result = picarta::decodeJpegOnThreads(
        stream, usual.info(), space, usual.info().grey ? JCS_GRAYSCALE : JCS_RGB, threaded, THREADS, error);
    if (result == picarta::ThreadedDecode::failed) __builtin_trap();
    // Our own decoder tells no damage, so it must take none past the header
    // (whose warnings keep a stream from it in the usual decode), nor a
    // stream libjpeg fails on.
    if (result == picarta::ThreadedDecode::decoded &&
        (libjpeg == Libjpeg::failed || threaded.next != usual.info().height || threaded.pixels != usual.pixels ||
         warnings.count != warnings.inHeader))
        __builtin_trap();

    // The usual decode, which hands the stream to our own decoder or takes
    // it back: libjpeg's picture and warnings, or its failure. It also fails
    // where libjpeg alone does not, for its own limits (the number of scans).
    Rows loaded;
    const bool decoded = picarta::decodeJpegRows(stream, loaded, error, THREADS);
    if (libjpeg == Libjpeg::failed && decoded) __builtin_trap();
    if (libjpeg == Libjpeg::decoded && decoded &&
        (loaded.next != usual.info().height || loaded.pixels != usual.pixels || loaded.damage != warnings.damage))
        __builtin_trap();
    return 0;
}
