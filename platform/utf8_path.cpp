/*
 * Converts between std::string and std::filesystem::path through char8_t strings, which the
 * library takes as UTF-8 on every system.
 */
#include "utf8_path.h"

namespace picarta {

std::filesystem::path pathFromUtf8(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8Of(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace picarta
