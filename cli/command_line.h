#pragma once
// The arguments of picarta-build, taken as GNU tools take them: "-j4" and
// "-j 4", "-oFILE", bundled short options ("-qo show.gba"), "--quality=70"
// and "--quality 70", long options shortened where unambiguous ("--qual"),
// "--" before operands that start with a dash.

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
    // --files-from: `path` names a list of pictures ("-": standard input),
    // each of which takes `defaults`.
    bool isList = false;
};

struct CommandLine {
    std::string output;  // -o; required unless listing; "-": standard output
    std::string viewer;  // --viewer; empty: main.bin beside the executable
    std::string screens; // --screens; empty: none written
    uint32_t jobs = 0;   // --jobs; 0: one per core
    bool list = false;
    bool quiet = false;
    bool verbose = false;
    bool strict = false;
    bool nullSeparated = false;  // -0: the lists' paths end with NUL bytes, not newlines
    bool help = false;
    bool version = false;
    // Pictures and lists of pictures, in command-line order.
    std::vector<PictureOperand> pictures;
};

// Parses argv[1..]. On a usage error returns false with a one-line `error`.
bool parseCommandLine(const std::vector<std::string>& args, CommandLine& line, std::string& error);

const char* resizeName(ResizeType type);
const char* resampleName(ResampleMethod method);

extern const char* const USAGE_TEXT;

}  // namespace picarta::cli
