// Picture::Save and SaveToMemory: the checks a picture must pass to be saved
// as JPEG, and the file it is written to through the FileSystem;
// jpeg_encoder.h makes the stream.
//
// The picture is checked before the file is touched, so a refused picture
// never creates or truncates a file. Once the file is created, a failure in
// encoding or writing leaves it behind, empty or partly written.

#include "jpeg_encoder.h"
#include "picture.h"

namespace picarta {

bool Picture::canSaveAsJpeg(const std::string& name, int formatCode) {
    if (formatCode != FORMAT_JPEG) {
        lastError_ = name + ": only JPEG (format code 3) can be saved, not format code " +
                     std::to_string(formatCode);
        return false;
    }
    if (!IsValid()) {
        lastError_ = name + ": there is no picture to save";
        return false;
    }
    if (image_.isIndexed() && image_.bpp != 8) {
        lastError_ = name + ": a " + std::to_string(image_.bpp) +
                     "-bit picture cannot be saved as JPEG; only 24-bit pictures and 8-bit "
                     "pictures with a grey palette can";
        return false;
    }
    if (image_.isIndexed() && !image_.hasGreyPalette()) {
        lastError_ = name + ": an 8-bit picture without a grey palette cannot be saved as JPEG";
        return false;
    }
    return true;
}

bool Picture::SaveToMemory(std::vector<uint8_t>& stream, int formatCode,
                           const std::string& name) {
    if (!canSaveAsJpeg(name, formatCode)) return false;
    std::string message;
    if (!encodeJpegToMemory(image_, jpegQuality_, stream, message)) {
        lastError_ = name + ": " + message;
        return false;
    }
    lastError_.clear();
    return true;
}

bool Picture::Save(const std::string& path, int formatCode, FileSystem& fileSystem) {
    if (!canSaveAsJpeg(path, formatCode)) return false;
    std::string reason;
    std::unique_ptr<WritableFile> file = fileSystem.createOrTruncate(path, reason);
    if (!file) {
        lastError_ = path + ": cannot be created: " + reason;
        return false;
    }
    std::vector<uint8_t> stream;
    std::string message;
    bool ok = encodeJpegToMemory(image_, jpegQuality_, stream, message);
    if (ok && !file->write(stream, reason)) {
        ok = false;
        message = "could not be written";
    }
    // A full disk may show only when the file is closed.
    if (!file->close(reason) && ok) {
        ok = false;
        message = "could not be written: " + reason;
    }
    if (!ok) {
        lastError_ = path + ": " + message;
        return false;
    }
    lastError_.clear();
    return true;
}

}  // namespace picarta
