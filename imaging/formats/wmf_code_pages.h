#pragma once
// Metafile text is bytes in the Windows code page of its font's character
// set; these turn them into Unicode for the font files' character maps.

#include <cstdint>
#include <span>
#include <string>

namespace picarta {

// `bytes` as Unicode code points, read in the code page of the LOGFONT
// character set `charSet`. False (and `out` empty) for the sets whose text
// the renderer does not draw: symbol fonts (their glyphs are pictures, not
// letters), the double-byte East Asian sets, and the right-to-left and
// Thai scripts, which need shaping. An unknown set reads as Western (1252).
bool decodeCodePage(uint8_t charSet, std::span<const uint8_t> bytes, std::u32string& out);

}  // namespace picarta
