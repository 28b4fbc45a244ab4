#pragma once
// How much memory a file's decode holds at once, roughly, from its header:
// what a batch weighs its pictures by when it decides how many may be in
// work together (decode_work.h weighs them by time). A file of a few bytes
// may declare a picture of hundreds of megabytes that its decoder fills; its
// length says nothing of that, its header does.

#include <cstdint>

#include "decode_work.h"
#include "format_codes.h"

namespace picarta {

struct DecodeMemory {
    FormatCode format = FORMAT_NONE;  // whose header was recognised (none: no header was)
    uint32_t width = 0, height = 0;   // the declared size; 0 x 0 when not known
    // A JPEG, or a PNG that is not interlaced: a conversion may use its rows
    // as they are decoded instead of the whole picture.
    bool streamable = false;
    uintmax_t fileBytes = 0;
    // Held by a whole decode: the file's bytes, the picture at its held depth
    // with an alpha channel where the format may carry one, and the
    // decoder's largest working buffer. A declared size over the picture
    // limit is refused before anything is allocated, so it costs the file.
    uintmax_t bytes = 0;
};

// The estimate for a file of `length` bytes whose bytes `read` gives from the
// start. Reads at most the first 256 KiB (a TIFF directory further on is
// not looked for); a file whose header is not found there counts as its
// length twice over.
DecodeMemory estimatedDecodeMemory(const ReadNext& read, uintmax_t length);

}  // namespace picarta
