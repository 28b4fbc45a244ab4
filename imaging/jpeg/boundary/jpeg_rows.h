#pragma once
// JPEG decoding row by row: the decoder hands its rows to a sink, which
// either stores them in a picture (decodeJpeg) or uses each strip as it comes
// and lets it go (the streamed shrink). Both see the same pixels, whether
// libjpeg made them (jpeg_decoder.h) or our own decoder (jpeg_parallel/).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace picarta {

// What the decoder knows once the header is read.
struct JpegRowsInfo {
    uint32_t width = 0, height = 0;
    bool grey = false;  // one value a pixel; otherwise red, green, blue
    uint32_t xDpi = 96, yDpi = 96;
};

class JpegRowSink {
public:
    virtual ~JpegRowSink() = default;
    // Before anything is allocated for the image. False stops the decode;
    // `error` then says why (or stays empty when the sink only declined).
    // Called again after rows have come, the picture starts over from its
    // top row. Must not throw.
    virtual bool begin(const JpegRowsInfo& info, std::string& error) = 0;
    // Where rows first .. first + count - 1 (from the top) are to be
    // written, count <= 16: `rows` gets count pointers to width x channels bytes.
    virtual void place(uint32_t first, uint32_t count, uint8_t** rows) = 0;
    // The first `count` rows of the last place() now hold their pixels.
    virtual void take(uint32_t first, uint32_t count) = 0;
    // Rows first .. first + count - 1 (count <= 16), decoded elsewhere: `rows`
    // points at them (width x channels bytes each) during the call only.
    // Unless a sink reads them where they are, they are copied to where
    // place() says and taken.
    virtual void takeDecoded(uint32_t first, uint32_t count, const uint8_t* const* rows,
                             size_t rowBytes) {
        uint8_t* targets[16];
        place(first, count, targets);
        for (uint32_t i = 0; i < count; ++i) std::memcpy(targets[i], rows[i], rowBytes);
        take(first, count);
    }

    // Set by a decode that succeeded although libjpeg had to recover from
    // damaged data (a stream cut short, corrupt data): its first warning's
    // text, and how many more it gave ("Premature end of JPEG file; 1 more
    // warning"). Empty for an undamaged stream.
    std::string damage;
};

}  // namespace picarta
