#pragma once
// A row's conversion, as the build puts a row that is not "OK!" into the
// image: the picture loaded from its file's bytes with format detection,
// fitted to the screen by the row's settings (convertToScreen), raised to 24
// bits if it is not, and encoded as baseline JPEG at the row's quality. The
// build, its work ahead and the command line's batch make every converted
// stream here.

#include <cstdint>
#include <string>
#include <vector>

#include "decode_memory.h"
#include "picture.h"
#include "picture_settings.h"

namespace picarta {

// The stream of the row whose file's bytes are `bytes`, into `stream`. A
// JPEG or PNG that the conversion shrinks by area averaging is converted
// from its rows as they are decoded, never held whole (the same stream);
// any other picture is loaded, `bytes` dropped, and converted. The decode
// may use up to `threads` threads. `name` is used in `error`; a file that no
// longer loads gives its decoder's message, or "NAME: can no longer be
// loaded".
bool convertRowToJpeg(std::vector<uint8_t>& bytes, const PictureSettings& settings,
                      const std::string& name, unsigned threads, std::vector<uint8_t>& stream,
                      std::string& error);

// The same from a picture loaded already (a probe's decode), in place.
bool convertPictureToJpeg(Picture& picture, const PictureSettings& settings,
                          const std::string& name, std::vector<uint8_t>& stream,
                          std::string& error);

// What the file whose header gave `memory` holds at once while it is probed
// (the whole decode) or, with `convert`, while it is converted by `settings`:
// the whole decode and the converted copy beside the picture (its turn or
// its raise to 24 bits), unless the conversion takes the picture's rows as
// they are decoded, which then are all it holds beside the file.
uintmax_t memoryInWork(const DecodeMemory& memory, const PictureSettings& settings, bool convert);

}  // namespace picarta
