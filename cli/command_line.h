#pragma once
// The arguments of picarta-build.

#include <cstdint>
#include <string>
#include <vector>

#include "picture_settings.h"

namespace picarta::cli {

struct PictureOperand {
    std::string path;
    // The setting options given before this operand, as the window's
    // defaults for new pictures.
    PictureSettings defaults;
};

struct CommandLine {
    std::string output;  // -o; required unless listing
    std::string viewer;  // --viewer; empty: main.bin beside the executable
    uint32_t jobs = 0;   // --jobs; 0: one per core
    bool list = false;
    bool quiet = false;
    bool help = false;
    bool version = false;
    std::vector<PictureOperand> pictures;
};

// Parses argv[1..]. On a usage error returns false with a one-line `error`.
bool parseCommandLine(const std::vector<std::string>& args, CommandLine& line, std::string& error);

const char* resizeName(ResizeType type);
const char* resampleName(ResampleMethod method);

extern const char* const USAGE_TEXT;

}  // namespace picarta::cli
