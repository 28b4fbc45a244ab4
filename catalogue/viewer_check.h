#pragma once
// Whether the handheld shows a JPEG stream copied onto the cartridge as it
// is, just as the desktop shows it.

#include <cstdint>
#include <span>
#include <string>

namespace picarta {

// True when the viewer's own decoder (the viewer's C code, built for this
// machine) shows `stream` without an error, and libjpeg reads it without a
// warning (jpegDecodesCleanly). False with the reason in `why`, such as
// "the viewer: arithmetic-coded JPEG not supported" or "libjpeg: Premature
// end of JPEG file". Safe to call from several threads; the viewer's decoder
// keeps its state in globals, so its decodes take turns.
bool viewerShowsUnchanged(std::span<const uint8_t> stream, std::string& why);

}  // namespace picarta
