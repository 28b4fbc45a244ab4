#include "jpeg_clean_decode.h"

#include <csetjmp>
#include <cstddef>

#include <jpeglib.h>

#include "jpeg_errors.h"

namespace picarta {

namespace {

// The usual error manager, which a warning marks too.
struct WarningErrorManager {
    JpegErrorManager errors;  // first: cinfo.err points at its base
    bool warned = false;
    char warning[JMSG_LENGTH_MAX] = {};
};

void keepFirstWarning(j_common_ptr cinfo, int level) {
    // Levels of 0 and above are trace messages; -1 is a warning.
    if (level >= 0) return;
    auto* manager = reinterpret_cast<WarningErrorManager*>(cinfo->err);
    if (manager->warned) return;
    manager->warned = true;
    (*cinfo->err->format_message)(cinfo, manager->warning);
}

}  // namespace

bool jpegDecodesCleanly(std::span<const uint8_t> stream, std::string& problem) {
    jpeg_decompress_struct cinfo{};
    WarningErrorManager manager;
    cinfo.err = installJpegErrors(manager.errors);
    cinfo.err->emit_message = keepFirstWarning;
    if (setjmp(manager.errors.jump)) {
        problem = manager.errors.message;
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, stream.data(), static_cast<unsigned long>(stream.size()));
    jpeg_read_header(&cinfo, TRUE);
    // The coefficients are all the entropy decoding makes, and every warning
    // comes from it or from the markers: the transform and the colours add
    // none. The finish reads on to the end-of-image marker.
    jpeg_read_coefficients(&cinfo);
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    if (manager.warned) problem = manager.warning;
    return !manager.warned;
}

}  // namespace picarta
