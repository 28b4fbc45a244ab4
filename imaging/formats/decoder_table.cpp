#include <array>

#include "decoders.h"

namespace picarta {

namespace {

// One entry per format, by format code; detection tries them in
// DETECTION_ORDER. A format whose decoder is not written yet has nullptr
// and is skipped.
constexpr std::array<DecoderEntry, 10> DECODERS{{
    {FORMAT_BMP, "BMP", decodeBmp},
    {FORMAT_GIF, "GIF", decodeGif},
    {FORMAT_JPEG, "JPEG", decodeJpeg},
    {FORMAT_PNG, "PNG", decodePng},
    {FORMAT_ICO, "ICO", decodeIco},
    {FORMAT_TIFF, "TIFF", decodeTiff},
    {FORMAT_TGA, "TGA", decodeTga},
    {FORMAT_PCX, "PCX", decodePcx},
    {FORMAT_WBMP, "WBMP", decodeWbmp},
    {FORMAT_WMF, "WMF", decodeWmf},
}};

}  // namespace

const DecoderEntry* findDecoder(FormatCode code) {
    for (const DecoderEntry& entry : DECODERS)
        if (entry.code == code) return &entry;
    return nullptr;
}

FormatCode decodePicture(std::span<const uint8_t> data, FormatCode requested, RasterImage& out,
                         std::string& error, unsigned threads) {
    error.clear();
    if (data.empty()) {
        error = "the file is empty";
        return FORMAT_NONE;
    }
    for (FormatCode code : DETECTION_ORDER) {
        if (requested != FORMAT_NONE && code != requested) continue;
        const DecoderEntry* entry = findDecoder(code);
        if (entry == nullptr || entry->decode == nullptr) continue;
        RasterImage candidate;
        std::string reason;
        if (entry->decode(data, candidate, reason, threads)) {
            out = std::move(candidate);
            error.clear();
            return code;
        }
        // Keep the first decoder's own complaint: it is the one that
        // recognised the data, if any did.
        if (error.empty() && !reason.empty()) error = std::string(entry->name) + ": " + reason;
    }
    if (error.empty()) error = "not a picture format Picarta reads";
    return FORMAT_NONE;
}

}  // namespace picarta
