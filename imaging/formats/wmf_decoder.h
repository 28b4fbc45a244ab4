#pragma once
// The metafile decoder with the fonts it draws text in named by the caller.
// decodeWmf (decoders.h) is this with installedFonts().

#include <cstdint>
#include <span>
#include <string>

#include "raster.h"
#include "wmf_fonts.h"

namespace picarta {

// As decodeWmf; text is drawn with the typefaces `fonts` finds, and left
// out (the rest of the picture drawn all the same) when it finds none.
bool decodeWmfWithFonts(std::span<const uint8_t> data, RasterImage& out, std::string& error,
                        const FontFolders& fonts);

}  // namespace picarta
