// The threaded decode of progressive JPEGs against the usual decode on
// arbitrary bytes: when it takes a stream, every row must be the same.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> stream(data, size);
    Rows usual;
    std::string error;
    if (!picarta::decodeJpegRows(stream, usual, error)) return 0;
    Rows threaded;
    threaded.begin(usual.info(), error);
    const bool grey = usual.info().grey;
    const picarta::ThreadedDecode result = picarta::decodeJpegOnThreads(
        stream, usual.info(), grey ? JCS_GRAYSCALE : JCS_YCbCr, grey ? JCS_GRAYSCALE : JCS_RGB,
        threaded, 3, error);
    if (result == picarta::ThreadedDecode::failed) __builtin_trap();
    if (result == picarta::ThreadedDecode::decoded &&
        (threaded.next != usual.info().height || threaded.pixels != usual.pixels))
        __builtin_trap();
    return 0;
}
