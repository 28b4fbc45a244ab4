// GIF through giflib, record by record: only the records up to and including
// the first image are read, so an animation with thousands of frames costs no
// more than its first frame.
//
// Rules of this decoder:
// - The picture is the logical screen (a screen of 0 x 0 takes the first
//   frame's extent, offset included). The first frame is placed at its offset;
//   rows and columns beyond the screen's edges are clipped.
// - Pixels of the screen outside the frame hold the screen's background colour
//   index (0 when it lies outside the colour table); when the frame has a
//   transparency index they are also transparent.
// - The frame's local colour table wins over the global one. The depth follows
//   the table's bit size (2 colours: 1 bpp, up to 16: 4 bpp, else 8 bpp) and the
//   palette is padded with black to 1 << bpp entries. An index beyond the padded
//   palette (a broken file) widens the picture to 8 bpp so it shows black.
// - A file with no colour table at all is shown black and white (1 bpp) when it
//   uses only indexes 0 and 1, and through a grey ramp (8 bpp) otherwise.
// - The transparency index of a Graphics Control Extension before the first
//   image becomes alpha: 0 for that index, 255 for the others.
// - A truncated first frame makes the file not valid. giflib's errors are
//   told as the part of the file that is cut short or damaged.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <gif_lib.h>

#include "decoders.h"
#include "picture_limits.h"

namespace picarta {

namespace {

struct MemoryReader {
    std::span<const uint8_t> data;
    size_t position = 0;
};

int readFromMemory(GifFileType* gif, GifByteType* buffer, int wanted) {
    auto* reader = static_cast<MemoryReader*>(gif->UserData);
    if (wanted <= 0) return 0;
    size_t left = reader->data.size() - reader->position;
    size_t count = std::min(left, size_t(wanted));
    std::memcpy(buffer, reader->data.data() + reader->position, count);
    reader->position += count;
    return int(count);
}

struct GifCloser {
    void operator()(GifFileType* gif) const {
        int ignored = 0;
        DGifCloseFile(gif, &ignored);
    }
};

// What giflib's error `code` means for `part` of the file ("the image
// data"), in a user's words. Whatever giflib calls it ("Failed to read from
// given file", "No screen descriptor detected"), a failure once the reader
// has given every byte found the file cut short.
std::string gifFailure(int code, const MemoryReader& reader, const std::string& part) {
    if (code == D_GIF_ERR_NOT_ENOUGH_MEM) return "out of memory for " + part;
    if (reader.position == reader.data.size()) return part + " is cut short";
    switch (code) {
        case D_GIF_ERR_READ_FAILED:
        case D_GIF_ERR_EOF_TOO_SOON:
        case D_GIF_ERR_NO_SCRN_DSCR:
        case D_GIF_ERR_NO_IMAG_DSCR:
        case D_GIF_ERR_NO_COLOR_MAP:
        case D_GIF_ERR_WRONG_RECORD:
        case D_GIF_ERR_DATA_TOO_BIG:
        case D_GIF_ERR_IMAGE_DEFECT: return part + " is damaged";
        default: {
            const char* text = GifErrorString(code);
            return part + " is damaged" + (text != nullptr ? std::string(" (") + text + ")" : "");
        }
    }
}

// Reads the remaining sub-blocks of an extension; a Graphics Control Extension
// before the first image gives the transparency index.
bool readExtension(GifFileType* gif, const MemoryReader& reader, std::string& error,
                   int& transparentIndex) {
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) {
        error = gifFailure(gif->Error, reader, "an extension block");
        return false;
    }
    if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr) {
        GraphicsControlBlock control{};
        if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
            transparentIndex = control.TransparentColor;
    }
    while (block != nullptr) {
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) {
            error = gifFailure(gif->Error, reader, "an extension block");
            return false;
        }
    }
    return true;
}

}  // namespace

bool decodeGif(std::span<const uint8_t> data, RasterImage& out, std::string& error, unsigned) {
    error.clear();
    if (data.size() < 6 || (std::memcmp(data.data(), "GIF87a", 6) != 0 &&
                            std::memcmp(data.data(), "GIF89a", 6) != 0))
        return false;

    MemoryReader reader{data, 0};
    int openError = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&reader, readFromMemory, &openError));
    if (!gif) {
        error = gifFailure(openError, reader, "the header");
        return false;
    }

    int transparentIndex = NO_TRANSPARENT_COLOR;
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR) {
            error = gifFailure(gif->Error, reader, "the data before the first image");
            return false;
        }
        if (record == TERMINATE_RECORD_TYPE) {
            error = "the file holds no image";
            return false;
        }
        if (record == EXTENSION_RECORD_TYPE) {
            if (!readExtension(gif.get(), reader, error, transparentIndex)) return false;
            continue;
        }
        if (record == IMAGE_DESC_RECORD_TYPE) break;
        error = "unknown GIF record";
        return false;
    }

    if (DGifGetImageDesc(gif.get()) == GIF_ERROR) {
        error = gifFailure(gif->Error, reader, "the image descriptor");
        return false;
    }
    const GifImageDesc& frame = gif->Image;
    if (frame.Left < 0 || frame.Top < 0 || frame.Width <= 0 || frame.Height <= 0) {
        error = "first frame has an empty size";
        return false;
    }
    // The frame is decoded one row at a time, but its rows still cost work:
    // hold it to the same limit as a picture.
    size_t frameBytes = 0;
    if (!checkedImageBytes(uint64_t(frame.Width), uint64_t(frame.Height), 1, frameBytes)) {
        error = "frame size " + std::to_string(frame.Width) + " x " + std::to_string(frame.Height) +
                " is over the limit";
        return false;
    }

    uint64_t screenWidth = uint64_t(std::max(0, gif->SWidth));
    uint64_t screenHeight = uint64_t(std::max(0, gif->SHeight));
    if (screenWidth == 0 || screenHeight == 0) {
        screenWidth = uint64_t(frame.Left) + uint64_t(frame.Width);
        screenHeight = uint64_t(frame.Top) + uint64_t(frame.Height);
    }

    const ColorMapObject* colours = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
    uint32_t bpp = 8;
    if (colours != nullptr) {
        if (colours->ColorCount <= 0 || colours->ColorCount > 256 || colours->Colors == nullptr) {
            error = "broken colour table";
            return false;
        }
        bpp = heldDepth(uint32_t(std::clamp(colours->BitsPerPixel, 1, 8)));
    }
    const bool transparent = transparentIndex != NO_TRANSPARENT_COLOR;

    RasterImage image;
    if (!allocateRaster(image, screenWidth, screenHeight, bpp, transparent, error)) return false;

    if (colours != nullptr) {
        const int count = std::min<int>(colours->ColorCount, int(image.palette.size()));
        for (int i = 0; i < count; ++i)
            image.palette[size_t(i)] = {colours->Colors[i].Red, colours->Colors[i].Green,
                                        colours->Colors[i].Blue};
    }

    // A background index outside the colour table (a careless writer's) counts as 0.
    const int tableSize = colours != nullptr ? colours->ColorCount : 256;
    const uint8_t background =
        gif->SBackGroundColor >= 0 && gif->SBackGroundColor < tableSize ? uint8_t(gif->SBackGroundColor) : 0;
    const bool frameCoversScreen = frame.Left == 0 && frame.Top == 0 &&
                                   uint64_t(frame.Width) >= screenWidth &&
                                   uint64_t(frame.Height) >= screenHeight;
    // The highest index the picture holds decides whether the palette covers it.
    uint8_t highest = 0;
    if (!frameCoversScreen) {
        highest = background;
        if (background != 0) std::fill(image.pixels.begin(), image.pixels.end(), background);
        if (transparent) std::fill(image.alpha.begin(), image.alpha.end(), 0);
    }

    std::vector<GifPixelType> line;
    try {
        line.resize(size_t(frame.Width));
    } catch (const std::bad_alloc&) {
        error = "out of memory";
        return false;
    }

    // Interlaced frames store rows in four passes: every 8th row from 0, every
    // 8th from 4, every 4th from 2, every 2nd from 1.
    static constexpr int PASS_START[4] = {0, 4, 2, 1};
    static constexpr int PASS_STEP[4] = {8, 8, 4, 2};
    const int passes = frame.Interlace ? 4 : 1;
    const uint64_t visibleColumns =
        uint64_t(frame.Left) >= screenWidth
            ? 0
            : std::min<uint64_t>(uint64_t(frame.Width), screenWidth - uint64_t(frame.Left));
    for (int pass = 0; pass < passes; ++pass) {
        const int start = frame.Interlace ? PASS_START[pass] : 0;
        const int step = frame.Interlace ? PASS_STEP[pass] : 1;
        for (int y = start; y < frame.Height; y += step) {
            const uint64_t screenY = uint64_t(frame.Top) + uint64_t(y);
            // A plain frame's later rows all lie below the screen: stop early.
            if (!frame.Interlace && screenY >= screenHeight) break;
            if (DGifGetLine(gif.get(), line.data(), frame.Width) == GIF_ERROR) {
                error = gifFailure(gif->Error, reader, "the image data");
                return false;
            }
            if (screenY >= screenHeight || visibleColumns == 0) continue;
            uint8_t* row = image.row(uint32_t(screenY)) + frame.Left;
            std::copy(line.begin(), line.begin() + ptrdiff_t(visibleColumns), row);
            highest = std::max(highest, *std::max_element(line.begin(),
                                                          line.begin() + ptrdiff_t(visibleColumns)));
            if (transparent) {
                uint8_t* alpha = image.alpha.data() + size_t(screenY) * image.width + frame.Left;
                for (uint64_t x = 0; x < visibleColumns; ++x)
                    alpha[x] = int(line[size_t(x)]) == transparentIndex ? 0 : 255;
            }
        }
    }

    if (colours == nullptr) {
        if (highest <= 1) {
            image.bpp = 1;
            image.palette = {{0, 0, 0}, {255, 255, 255}};
        } else {
            for (size_t i = 0; i < 256; ++i)
                image.palette[i] = {uint8_t(i), uint8_t(i), uint8_t(i)};
        }
    } else if (size_t(highest) >= image.palette.size()) {
        image.bpp = 8;
        image.palette.resize(256, PaletteEntry{});
    }
    out = std::move(image);
    return true;
}

}  // namespace picarta
