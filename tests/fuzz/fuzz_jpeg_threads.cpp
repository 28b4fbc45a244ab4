// Our own decode of progressive JPEGs against libjpeg's on arbitrary bytes:
// when it takes a stream, every row must be libjpeg's.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <csetjmp>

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

// libjpeg's own rows of the stream into `rows`, grey or RGB as the usual
// decode asks for them, and the colour space of its header; false when
// libjpeg fails or the stream is not one the threaded decode could take.
// No object with a destructor lives across a libjpeg call: a failure jumps.
bool libjpegRows(std::span<const uint8_t> stream, Rows& rows, J_COLOR_SPACE& space, std::string& error) {
    jpeg_decompress_struct cinfo{};
    picarta::JpegErrorManager errors;
    cinfo.err = picarta::installJpegErrors(errors);
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, stream.data(), static_cast<unsigned long>(stream.size()));
    jpeg_read_header(&cinfo, TRUE);
    space = cinfo.jpeg_color_space;
    const bool grey = space == JCS_GRAYSCALE;
    if (!cinfo.progressive_mode || !(grey || space == JCS_YCbCr || space == JCS_RGB)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    cinfo.out_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    picarta::JpegRowsInfo info;
    info.width = cinfo.image_width;
    info.height = cinfo.image_height;
    info.grey = grey;
    // Refused before libjpeg allocates anything for a picture that large.
    if (!rows.begin(info, error)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_start_decompress(&cinfo);
    if (cinfo.output_width != info.width || cinfo.output_height != info.height) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        const uint32_t first = cinfo.output_scanline;
        uint8_t* row = nullptr;
        rows.place(first, 1, &row);
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) break;
        rows.take(first, 1);
    }
    const bool whole = rows.next == info.height;
    jpeg_abort_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return whole;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> stream(data, size);
    Rows usual;
    J_COLOR_SPACE space = JCS_UNKNOWN;
    std::string error;
    if (!libjpegRows(stream, usual, space, error)) return 0;
    Rows threaded;
    threaded.begin(usual.info(), error);
    const picarta::ThreadedDecode result = picarta::decodeJpegOnThreads(
        stream, usual.info(), space, usual.info().grey ? JCS_GRAYSCALE : JCS_RGB, threaded, 3, error);
    if (result == picarta::ThreadedDecode::failed) __builtin_trap();
    if (result == picarta::ThreadedDecode::decoded &&
        (threaded.next != usual.info().height || threaded.pixels != usual.pixels))
        __builtin_trap();
    return 0;
}
