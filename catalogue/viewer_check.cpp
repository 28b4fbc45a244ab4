#include "viewer_check.h"

#include <cstddef>
#include <mutex>

#include "handheld_screen.h"
#include "jpeg.h"
#include "jpeg_clean_decode.h"

namespace picarta {

namespace {

// The screen the viewer decodes onto: a screen of its own, as the handheld
// always finds one for a picture that fits none of its spare ones.
uint16_t viewerScreen[JPEG_SCREEN_WIDTH * JPEG_SCREEN_HEIGHT];

}  // namespace

bool viewerShowsUnchanged(std::span<const uint8_t> stream, std::string& why) {
    if (stream.size() > UINT32_MAX) {
        why = "the viewer: JPEG too large";
        return false;
    }
    {
        const std::unique_lock turn = handheld::takeDecoderTurn();
        const JpegResult result =
            jpegDecode(stream.data(), uint32_t(stream.size()), viewerScreen, nullptr);
        if (result != JPEG_OK) {
            why = std::string("the viewer: ") + jpegResultText(result);
            return false;
        }
    }
    std::string warning;
    if (!jpegDecodesCleanly(stream, warning)) {
        why = "libjpeg: " + warning;
        return false;
    }
    return true;
}

}  // namespace picarta
