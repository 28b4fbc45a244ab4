#pragma once
// Routes libjpeg's fatal errors to a longjmp and silences its warnings (or
// counts them, for a decoder that reports damage), for the JPEG decoder and
// encoder. The caller sets the jump point with
// setjmp(manager.jump) before its first libjpeg call after the create call.

#include <csetjmp>
#include <cstdio>
#include <string>

#include <jpeglib.h>

namespace picarta {

struct JpegErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    char firstWarning[JMSG_LENGTH_MAX];
};

[[noreturn]] inline void jpegExitOnError(j_common_ptr cinfo) {
    auto* manager = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, manager->message);
    std::longjmp(manager->jump, 1);
}

// Warnings and trace messages are dropped: the core never prints.
inline void jpegIgnoreMessage(j_common_ptr, int) {}
inline void jpegIgnoreOutput(j_common_ptr) {}

// Warnings (damaged data libjpeg decoded past) counted in num_warnings, the
// first one's text kept; trace messages dropped.
inline void jpegCountWarning(j_common_ptr cinfo, int level) {
    if (level >= 0) return;
    auto* manager = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    if (cinfo->err->num_warnings++ == 0) (*cinfo->err->format_message)(cinfo, manager->firstWarning);
}

// What a decode whose warnings jpegCountWarning counted had to mend: the
// first warning's text and how many more came ("Premature end of JPEG
// file; 1 more warning"); empty when there was none.
inline std::string jpegDamage(const JpegErrorManager& manager) {
    const long warnings = manager.base.num_warnings;
    if (warnings <= 0) return "";
    std::string damage = manager.firstWarning;
    if (warnings > 1)
        damage += "; " + std::to_string(warnings - 1) + (warnings > 2 ? " more warnings" : " more warning");
    return damage;
}

// Fills `manager` and returns the jpeg_error_mgr to put in cinfo.err.
inline jpeg_error_mgr* installJpegErrors(JpegErrorManager& manager) {
    jpeg_error_mgr* base = jpeg_std_error(&manager.base);
    base->error_exit = jpegExitOnError;
    base->emit_message = jpegIgnoreMessage;
    base->output_message = jpegIgnoreOutput;
    manager.message[0] = '\0';
    manager.firstWarning[0] = '\0';
    return base;
}

// Fails the current libjpeg run with our own message.
[[noreturn]] inline void jpegFail(JpegErrorManager& manager, const char* message) {
    std::snprintf(manager.message, sizeof manager.message, "%s", message);
    std::longjmp(manager.jump, 1);
}

}  // namespace picarta
