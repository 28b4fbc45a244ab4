#pragma once
// Picture rows made straight from a JPEG's coefficient blocks, the way
// libjpeg's decoder makes them with the defaults decodeJpegRows uses: the
// accurate integer inverse DCT, "fancy" (triangle) upsampling of colour
// halved across, or across and down, and YCbCr to RGB by libjpeg's
// fixed-point rules. The arithmetic is libjpeg's to the bit as long as every
// value of the transform stays well inside 16 bits, where libjpeg's vector
// code and its plain C code agree; a block whose values leave that range is
// refused, and the caller lets libjpeg make those rows.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

#include "jpeg_progressive_scans.h"
#include "jpeg_stream_layout.h"

namespace picarta {

// A component's blocks and its quantizers (natural order).
struct ComponentSource {
    const ComponentBlocks* blocks = nullptr;
    const uint16_t* quantizers = nullptr;
};

// Whether rowsFromBlocks makes `layout`'s rows: grey to grey, or YCbCr to
// RGB with the colour at full resolution, halved across, or halved across
// and down (the luma first), colour halved across at least three samples
// wide, quantizers up to 255.
bool rowsFromBlocksTaken(const Layout& layout, J_COLOR_SPACE source, J_COLOR_SPACE output);

// Picture rows [first, first + count) into `pixels`, row i at pixels + i *
// stride (width x 1 or 3 bytes), from blocks with every coefficient final.
// `first` is a multiple of 8 * layout.maxV. False, with the rows undefined,
// when a block's values leave the range where the result is libjpeg's.
// Throws std::bad_alloc when there is no memory for its planes.
bool rowsFromBlocks(const Layout& layout, const std::vector<ComponentSource>& sources,
                    uint32_t first, uint32_t count, uint8_t* pixels, size_t stride);

// One block's inverse DCT (coefficients in natural order with the block's
// own [0] ignored, `dc` instead; quantizers up to 255) into 8 rows of 8
// samples at out + row * stride. False when its values leave the range (out
// is then undefined).
// The plain version is the rule; the other is the one rowsFromBlocks uses.
bool inverseDctPlain(const JCOEF* coefficients, JCOEF dc, const uint16_t* quantizers, uint8_t* out,
                     size_t stride);
bool inverseDct(const JCOEF* coefficients, JCOEF dc, const uint16_t* quantizers, uint8_t* out,
                size_t stride);

// The row steps on their own, for tests: the plain rule and the code
// rowsFromBlocks uses. `widen*` take colour halved across (`width` samples)
// to 2 x width; widenTwoRows* take colour halved both ways from its nearer
// row and the further one; colour* turn YCbCr rows into RGB.
namespace block_rows {
void widenPlain(const uint8_t* in, uint32_t width, uint8_t* out);
void widen(const uint8_t* in, uint32_t width, uint8_t* out);
void widenTwoRowsPlain(const uint8_t* near, const uint8_t* far, uint32_t width, uint8_t* out);
void widenTwoRows(const uint8_t* near, const uint8_t* far, uint32_t width, uint8_t* out);
void colourPlain(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr, uint32_t width, uint8_t* out);
void colour(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr, uint32_t width, uint8_t* out);
}  // namespace block_rows

}  // namespace picarta
