/*
 * Finds the first picture whose stream ends past the cartridge limit and words the warning for it.
 */
#include "build_report.h"

namespace picarta::ui {

int firstPictureBeyondCartridge(const PictureTable& table) {
    for (uint32_t i = 0; i < table.count(); ++i) {
        // A stream ends where the next begins; the last ends at endOffset(). Ending exactly at 32
        // MiB still fits.
        const uint64_t next = i + 1 < table.count() ? table.word(i + 1) : table.endOffset();
        const uint64_t end = uint64_t(TABLE_FILE_OFFSET) + next;
        if (end > CARTRIDGE_ADDRESS_BYTES) return int(i);
    }
    return -1;
}

std::string cartridgeTooLargeMessage(int firstPictureIndex) {
    return "The image is larger than 32 MiB. The handheld cannot show the pictures from picture " +
           std::to_string(firstPictureIndex + 1) + " on.";
}

}  // namespace picarta::ui
