/*
 * Turns what libtiff reports into sentences for the user, through two independent entry points
 * that share no state. One works from error text: it settles which part of the image to name, then
 * looks for phrases that mean the data ended early. The other works from tag numbers, passing the
 * compression and the photometric value through two lookup functions and joining the results into
 * one layout description.
 */
#include "tiff_messages.h"

#include <algorithm>
#include <cctype>
#include <tiff.h>

namespace picarta {

namespace {

// The parameter is a copy, so the caller's message keeps its case. The cast to unsigned char
// matters because std::tolower is undefined for negative values.
std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// "strip 3" or "tile 12" as libtiff's message names it, else empty.
std::string partNamedIn(const std::string& message) {
    // "strip " is tried before "tile ", and only the first place each word occurs. "Read error at
    // strip 12, row 3" gives "strip 12"; where no digit follows, the search moves on to the next
    // word.
    for (const char* kind : {"strip ", "tile "}) {
        const size_t at = message.find(kind);
        if (at == std::string::npos) continue;
        size_t end = at + std::char_traits<char>::length(kind);
        const size_t digits = end;
        while (end < message.size() && std::isdigit(static_cast<unsigned char>(message[end])))
            ++end;
        if (end > digits) return message.substr(at, end - at);
    }
    return {};
}

// Three kinds of result, which tiffLayoutFailure tells apart: null for uncompressed data, an empty
// string for a value not listed, otherwise the name. Test for null before reading the first
// character.
const char* compressionName(uint16_t compression) {
    switch (compression) {
        case COMPRESSION_NONE: return nullptr;
        case COMPRESSION_CCITTRLE: return "CCITT RLE";
        case COMPRESSION_CCITTFAX3: return "CCITT G3";
        case COMPRESSION_CCITTFAX4: return "CCITT G4";
        case COMPRESSION_LZW: return "LZW";
        case COMPRESSION_OJPEG:
        case COMPRESSION_JPEG: return "JPEG";
        case COMPRESSION_ADOBE_DEFLATE:
        case COMPRESSION_DEFLATE: return "Deflate";
        case COMPRESSION_PACKBITS: return "PackBits";
        case COMPRESSION_SGILOG:
        case COMPRESSION_SGILOG24: return "SGILog";
        case COMPRESSION_JP2000: return "JPEG 2000";
        case COMPRESSION_LZMA: return "LZMA";
        case COMPRESSION_ZSTD: return "Zstandard";
        case COMPRESSION_WEBP: return "WebP";
        default: return "";
    }
}

// The colour model, and how many samples it has without extra ones.
const char* colourName(uint16_t photometric, uint16_t bits, unsigned& samples) {
    samples = 1;
    switch (photometric) {
        case PHOTOMETRIC_MINISWHITE:
        case PHOTOMETRIC_MINISBLACK: return bits == 1 ? "bilevel" : "grey";
        case PHOTOMETRIC_RGB: samples = 3; return "RGB";
        case PHOTOMETRIC_PALETTE: return "palette";
        case PHOTOMETRIC_MASK: return "transparency mask";
        case PHOTOMETRIC_SEPARATED: samples = 4; return "CMYK";
        case PHOTOMETRIC_YCBCR: samples = 3; return "YCbCr";
        case PHOTOMETRIC_CIELAB: samples = 3; return "CIELab";
        case PHOTOMETRIC_ICCLAB: samples = 3; return "ICCLab";
        case PHOTOMETRIC_ITULAB: samples = 3; return "ITULab";
        case PHOTOMETRIC_LOGL: return "LogL";
        case PHOTOMETRIC_LOGLUV: samples = 3; return "LogLuv";
        default: samples = 0; return nullptr;
    }
}

}  // namespace

std::string tiffDataFailure(const std::string& libtiffError, const std::string& part) {
    // A part given by the caller wins; the message is searched only when there is none.
    std::string what = part.empty() ? partNamedIn(libtiffError) : part;
    if (what.empty()) what = "the image data";
    // libtiff's sizes in these may be negative ones printed unsigned: they
    // are not repeated.
    const std::string lower = lowerCase(libtiffError);
    // Matched against the lowered text, so these must stay in lower case. "truncat" catches both
    // "truncated" and "truncation".
    for (const char* shortData : {"read error", "seek error", "not enough data", "lack of data",
                                  "premature", "end of file", "eof", "truncat"}) {
        if (lower.find(shortData) != std::string::npos) return what + " is cut short";
    }
    return libtiffError.empty() ? what + " is damaged"
                                : what + " is damaged (" + libtiffError + ")";
}

std::string tiffLayoutFailure(uint16_t compression, uint16_t photometric, uint16_t bits,
                              uint16_t samples, uint16_t sampleFormat) {
    std::string layout;
    // An unlisted compression keeps its number, so 60000 reads "compression-60000 ".
    if (const char* name = compressionName(compression)) {
        layout = *name != '\0' ? std::string(name) + "-compressed "
                               : "compression-" + std::to_string(compression) + " ";
    } else {
        layout = "uncompressed ";
    }
    layout += std::to_string(bits) + "-bit ";
    if (sampleFormat == SAMPLEFORMAT_IEEEFP)
        layout += "floating-point ";
    else if (sampleFormat == SAMPLEFORMAT_INT)
        layout += "signed ";
    unsigned usual = 0;
    const char* colour = colourName(photometric, bits, usual);
    layout += colour != nullptr ? colour : "colour type " + std::to_string(photometric);
    // Only missing samples are mentioned: CMYK with 3 samples gives "CMYK with 3 samples", while
    // extra ones add nothing.
    if (colour != nullptr && samples < usual)
        layout += " with " + std::to_string(samples) + " samples";
    return "this combination of compression and colour (" + layout + ") is not supported";
}

}  // namespace picarta
