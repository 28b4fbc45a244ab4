#pragma once
// PNG decoding row by row, for a consumer that uses each row as it comes and
// never holds the whole picture (the streamed shrink). The rows are exactly
// those decodePng stores.

#include <cstdint>
#include <span>
#include <string>

#include "raster.h"

namespace picarta {

class PngRowConsumer {
public:
    virtual ~PngRowConsumer() = default;
    // Once the header is read, before anything is allocated for the image:
    // `layout` is one row of the picture as decodePng holds it (depth, and
    // the palette of an indexed picture), `height` its rows. False stops the
    // decode; `error` then says why, or stays empty when the consumer only
    // declined. Interlaced files are never offered. Must not throw.
    virtual bool begin(const RasterImage& layout, uint32_t height, std::string& error) = 0;
    // Row y (from the top), in the layout's form: one palette index or three
    // bytes (red, green, blue) a pixel.
    virtual void take(uint32_t y, const uint8_t* row) = 0;
};

// Decodes the PNG file in `data` into `consumer`, top row first, and gives
// its resolution. False with `error` set when the file is broken or
// unsupported, with `error` empty when `data` is no PNG file, the file is
// interlaced or the consumer declined.
bool decodePngRows(std::span<const uint8_t> data, PngRowConsumer& consumer, uint32_t& xDpi,
                   uint32_t& yDpi, std::string& error);

}  // namespace picarta
