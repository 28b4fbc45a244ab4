#pragma once
// Whether libjpeg reads a JPEG stream without finding fault with it.

#include <cstdint>
#include <span>
#include <string>

namespace picarta {

// True when libjpeg reads every scan of `stream` up to its end-of-image
// marker without a single warning. libjpeg warns, and carries on, where the
// data is damaged, cut short, lacks its end or holds stray bytes; it then
// makes up what is missing, so such a stream may show one picture here and
// another elsewhere. False with libjpeg's first warning (or its error) in
// `problem`. Meant for streams the JPEG decoder has accepted, which keeps
// them within its limits on size and scans.
bool jpegDecodesCleanly(std::span<const uint8_t> stream, std::string& problem);

}  // namespace picarta
