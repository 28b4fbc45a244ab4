#include "picture.h"

namespace picarta {

// Placeholder until the JPEG encoder is written.
bool Picture::Save(const std::string& path, int) {
    lastError_ = path + ": saving is not available yet";
    return false;
}

}  // namespace picarta
