/*
 * Turns the program's arguments into a CommandLine or an error text, and translates setting values
 * to and from their option words. parseCommandLine goes through the arguments once, left to right,
 * with a running PictureSettings that starts as FACTORY_SETTINGS: setting options change it, and
 * each picture path is stored with the values in force at that point. Options for the whole run go
 * straight into the CommandLine, where a repeated output, viewer or job count replaces the earlier
 * one. Whether something required is missing is tested only after the loop, since options and
 * paths may come in any order.
 */
#include "command_line.h"

#include <array>
#include <cstdint>

namespace picarta::cli {

namespace {

// The position is the enum value, so the order must follow ResizeType: "fit" at index 1 is
// RESIZE_FIT. Both parsing and resizeName rely on this.
constexpr std::array<const char*, 3> RESIZE_NAMES{"exact", "fit", "fill"};
constexpr std::array<const char*, 3> RESAMPLE_NAMES{"bilinear", "point", "bicubic"};

// The match is exact and case-sensitive; `value` is left alone when nothing matches.
template <size_t N>
bool lookUp(const std::array<const char*, N>& names, const std::string& text, int32_t& value) {
    for (size_t i = 0; i < N; ++i) {
        if (text == names[i]) {
            value = int32_t(i);
            return true;
        }
    }
    return false;
}

// Plain decimal digits only, within first .. last.
bool parseNumber(const std::string& text, uint32_t first, uint32_t last, uint32_t& value) {
    // Nine digits make at most 999999999, which fits in 32 bits, so the multiplication below
    // cannot wrap. Leading zeros count towards the length but are otherwise accepted: "085" gives
    // 85.
    if (text.empty() || text.size() > 9) return false;
    uint32_t number = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        number = number * 10 + uint32_t(c - '0');
    }
    if (number < first || number > last) return false;
    // Written only after every test has passed, so a rejected text leaves the caller's field as it
    // was.
    value = number;
    return true;
}

}  // namespace

// The ranges and defaults here are plain text, repeated from the parser's limits and
// FACTORY_SETTINGS; a change to either has to be made here too.
const char* const USAGE_TEXT =
    "Usage: picarta-build [options] -o OUTPUT PICTURE...\n"
    "Builds a Game Boy Advance cartridge image from up to 999 pictures.\n"
    "\n"
    "  -o, --output FILE        the cartridge image to write (written as given;\n"
    "                           no \".gba\" is added)\n"
    "  --resize exact|fit|fill  (default fill)\n"
    "  --resample bilinear|point|bicubic  (default bilinear)\n"
    "  --quality N              JPEG quality, 1-99 (default 85)\n"
    "  --gamma N                brightening step, 0-99 (default 0)\n"
    "  --rotate-portrait | --no-rotate  (default: rotate portrait pictures)\n"
    "  --viewer FILE            the viewer program (default: main.bin beside\n"
    "                           the executable)\n"
    "  --list                   probe only, no -o needed: print one tab-separated\n"
    "                           line per row that would be built: path, size,\n"
    "                           width, height, format label, status, resize,\n"
    "                           resample, quality, gamma, rotate\n"
    "  -j, --jobs N             pictures converted at once, 1-256 (default: the\n"
    "                           number of cores); the image is the same for any N\n"
    "  -q, --quiet              no progress output\n"
    "  -h, --help               this text\n"
    "  --version                the program's version\n"
    "\n"
    "Setting options apply to the pictures that follow them:\n"
    "  picarta-build -o show.gba --quality 70 a.jpg b.png --quality 95 c.jpg\n"
    "Exit status: 0 built, 1 the build failed, 2 usage error.\n";

// The sign is tested before the cast to size_t, and a value outside the table gives "?" instead of
// an out-of-bounds read.
const char* resizeName(ResizeType type) {
    return type >= 0 && size_t(type) < RESIZE_NAMES.size() ? RESIZE_NAMES[size_t(type)] : "?";
}

const char* resampleName(ResampleMethod method) {
    return method >= 0 && size_t(method) < RESAMPLE_NAMES.size() ? RESAMPLE_NAMES[size_t(method)]
                                                                 : "?";
}

// `error` is set only when false is returned; by then `line` may already hold what the earlier
// arguments gave.
bool parseCommandLine(const std::vector<std::string>& args, CommandLine& line, std::string& error) {
    PictureSettings defaults = FACTORY_SETTINGS;
    bool operandsOnly = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An empty argument and a lone "-" count as picture paths, as does everything after "--",
        // even if it starts with a dash.
        if (operandsOnly || arg.empty() || arg[0] != '-' || arg == "-") {
            line.pictures.push_back({arg, defaults});
            continue;
        }
        if (arg == "--") {
            operandsOnly = true;
            continue;
        }
        // "--name=value" is the same as "--name value".
        std::string name = arg;
        std::string value;
        bool hasValue = false;
        // Only long options are split, at the first '=': "--output=a=b.gba" gives the value
        // "a=b.gba", while "-j=4" stays whole and ends as an unknown option. "--quality=" has an
        // empty value, which is rejected rather than replaced by the next argument.
        if (arg.rfind("--", 0) == 0) {
            size_t equals = arg.find('=');
            if (equals != std::string::npos) {
                name = arg.substr(0, equals);
                value = arg.substr(equals + 1);
                hasValue = true;
            }
        }
        auto takeValue = [&]() -> bool {
            if (hasValue) return true;
            if (i + 1 >= args.size()) {
                error = "option " + name + " needs a value";
                return false;
            }
            // Advancing the loop's own index keeps the value from being read again as a picture or
            // option. It is taken whatever it looks like: "-o --list" names the output "--list".
            value = args[++i];
            return true;
        };
        auto noValue = [&]() -> bool {
            if (!hasValue) return true;
            error = "option " + name + " takes no value";
            return false;
        };

        if (name == "-o" || name == "--output") {
            if (!takeValue()) return false;
            if (value.empty()) {
                error = "option " + name + " needs a file name";
                return false;
            }
            line.output = value;
        } else if (name == "--viewer") {
            if (!takeValue()) return false;
            if (value.empty()) {
                error = "option --viewer needs a file name";
                return false;
            }
            line.viewer = value;
        } else if (name == "--resize") {
            int32_t type = 0;
            if (!takeValue()) return false;
            if (!lookUp(RESIZE_NAMES, value, type)) {
                error = "--resize must be exact, fit or fill, not '" + value + "'";
                return false;
            }
            defaults.resizeType = ResizeType(type);
        } else if (name == "--resample") {
            int32_t method = 0;
            if (!takeValue()) return false;
            if (!lookUp(RESAMPLE_NAMES, value, method)) {
                error = "--resample must be bilinear, point or bicubic, not '" + value + "'";
                return false;
            }
            defaults.resampleMethod = ResampleMethod(method);
        } else if (name == "--quality") {
            if (!takeValue()) return false;
            // Parsed straight into the running settings, so it affects later pictures only; those
            // already stored keep their quality.
            if (!parseNumber(value, 1, 99, defaults.jpegQuality)) {
                error = "--quality must be a whole number from 1 to 99, not '" + value + "'";
                return false;
            }
        } else if (name == "--gamma") {
            if (!takeValue()) return false;
            if (!parseNumber(value, 0, 99, defaults.gammaStep)) {
                error = "--gamma must be a whole number from 0 to 99, not '" + value + "'";
                return false;
            }
        } else if (name == "--rotate-portrait" || name == "--no-rotate") {
            if (!noValue()) return false;
            defaults.rotate = name == "--rotate-portrait" ? 1 : 0;
        } else if (name == "-j" || name == "--jobs") {
            if (!takeValue()) return false;
            if (!parseNumber(value, 1, 256, line.jobs)) {
                error = "--jobs must be a whole number from 1 to 256, not '" + value + "'";
                return false;
            }
        } else if (name == "--list") {
            if (!noValue()) return false;
            line.list = true;
        } else if (name == "-q" || name == "--quiet") {
            if (!noValue()) return false;
            line.quiet = true;
        } else if (name == "-h" || name == "--help") {
            if (!noValue()) return false;
            line.help = true;
        } else if (name == "--version") {
            if (!noValue()) return false;
            line.version = true;
        } else {
            error = "unknown option " + name;
            return false;
        }
    }
    // Help and version need neither pictures nor output, but a faulty option anywhere on the line
    // has already failed in the loop.
    if (line.help || line.version) return true;
    if (line.pictures.empty()) {
        error = "no picture files given";
        return false;
    }
    if (!line.list && line.output.empty()) {
        error = "no output file given (-o FILE)";
        return false;
    }
    return true;
}

}  // namespace picarta::cli
