// The threaded decode of progressive JPEGs against the usual decode on
// arbitrary bytes: when it takes a stream, every row must be the same.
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

// The colour space libjpeg reads from the header, as the usual decode sees it.
bool sourceSpace(std::span<const uint8_t> stream, J_COLOR_SPACE& space) {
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
    jpeg_destroy_decompress(&cinfo);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> stream(data, size);
    Rows usual;
    std::string error;
    if (!picarta::decodeJpegRows(stream, usual, error)) return 0;
    J_COLOR_SPACE space = JCS_UNKNOWN;
    if (!sourceSpace(stream, space) || space == JCS_CMYK || space == JCS_YCCK) return 0;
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
