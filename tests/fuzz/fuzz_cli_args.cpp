// picarta-build's argument parser on arbitrary argument lists: NUL bytes
// split the input into arguments.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> args(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            args.emplace_back();
        else
            args.back() += char(data[i]);
    }
    picarta::cli::CommandLine line;
    std::string error;
    if (picarta::cli::parseCommandLine(args, line, error)) {
        if (!error.empty()) __builtin_trap();
        if (line.help || line.version) return 0;
        // An accepted build has pictures, an output unless it only lists,
        // and settings a build can use.
        if (line.pictures.empty() || (!line.list && line.output.empty())) __builtin_trap();
        if (line.jobs > 256) __builtin_trap();  // 0 means one per core
        for (const picarta::cli::PictureOperand& picture : line.pictures) {
            // A list is always named.
            if (picture.isList && picture.path.empty()) __builtin_trap();
            const picarta::PictureSettings& s = picture.defaults;
            if (s.resizeType < 0 || s.resizeType > 2 || s.resampleMethod < 0 ||
                s.resampleMethod > 2 || s.jpegQuality < 1 || s.jpegQuality > 99 ||
                s.gammaStep > 99 || s.rotate > 1)
                __builtin_trap();
        }
    } else if (error.empty()) {
        // Every refusal says why.
        __builtin_trap();
    }
    return 0;
}
