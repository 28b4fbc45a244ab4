/*
 * Turns the program's argument strings into a CommandLine, or into one error sentence when they
 * break a rule. parseCommandLine walks the arguments once, left to right, finds each option in a
 * single table and hands it to a Parser, which writes into the caller's CommandLine as it goes.
 * Settings are positional: the Parser keeps a running set, and each picture or list operand takes
 * a copy of it as it stands at that point. Checks that need the whole line, such as a missing
 * output, run only after the last argument. The reverse lookups, from a setting's value to its
 * word, share the same name arrays.
 */
#include "command_line.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace picarta::cli {

namespace {

// The position in the array is the enum value: lookUp returns the index and apply casts it to
// ResizeType, so "fill" at index 2 gives RESIZE_FILL_CROP. Reordering the words without the enum
// would silently change what they select.
constexpr std::array<const char*, 3> RESIZE_NAMES{"exact", "fit", "fill"};
// Ordered by ResampleMethod value, for the same reason: "point" at index 1 is RESAMPLE_POINT.
constexpr std::array<const char*, 3> RESAMPLE_NAMES{"bilinear", "point", "bicubic"};

// Ties a table row to its case in Parser::apply. A new option needs an enumerator, a row in
// OPTIONS and a case there.
enum class Id {
    Output,
    Viewer,
    Screens,
    Resize,
    Resample,
    Quality,
    Gamma,
    RotatePortrait,
    NoRotate,
    List,
    FilesFrom,
    Null,
    Jobs,
    Quiet,
    Verbose,
    Strict,
    Help,
    Version
};

struct Option {
    const char* longName;  // without the leading "--"
    char shortName;        // 0: none
    bool takesValue;
    Id id;
};

// The one list that both findLong and findShort search. Row order decides only the order of the
// candidates in an "ambiguous" message. A new long name can make a shortened form that worked
// before ambiguous, so check the beginnings it shares with other rows. The '0' of "null" is the
// digit character, not the 0 that means no short name.
constexpr Option OPTIONS[] = {
    {"output", 'o', true, Id::Output},
    {"viewer", 0, true, Id::Viewer},
    {"screens", 0, true, Id::Screens},
    {"resize", 0, true, Id::Resize},
    {"resample", 0, true, Id::Resample},
    {"quality", 0, true, Id::Quality},
    {"gamma", 0, true, Id::Gamma},
    {"rotate-portrait", 0, false, Id::RotatePortrait},
    {"no-rotate", 0, false, Id::NoRotate},
    {"list", 0, false, Id::List},
    {"files-from", 0, true, Id::FilesFrom},
    {"null", '0', false, Id::Null},
    {"jobs", 'j', true, Id::Jobs},
    {"quiet", 'q', false, Id::Quiet},
    {"verbose", 'v', false, Id::Verbose},
    {"strict", 0, false, Id::Strict},
    {"help", 'h', false, Id::Help},
    {"version", 'V', false, Id::Version},
};

// Matches the whole word and its case, so "--resize fi" is refused although option names
// themselves may be shortened. `value` is left alone when nothing matches.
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
    // Nine digits give at most 999999999, which fits in uint32_t, so the sum below cannot
    // overflow. Leading zeros count towards the nine: "007" is 7, but ten zeros are refused.
    if (text.empty() || text.size() > 9) return false;
    uint32_t number = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        number = number * 10 + uint32_t(c - '0');
    }
    if (number < first || number > last) return false;
    // Written only after every check has passed, so callers can pass the field itself and a
    // refused text leaves its old value in place.
    value = number;
    return true;
}

// The long option `name` names: itself, or the one option it is the start
// of. False with `error` for none or several.
bool findLong(const std::string& name, const Option*& found, std::string& error) {
    found = nullptr;
    std::string candidates;
    int matches = 0;
    for (const Option& option : OPTIONS) {
        const std::string full = option.longName;
        // An exact name wins at once, whatever prefix matches were collected before it, so an
        // option stays reachable even if its name is the start of another's.
        if (full == name) {
            found = &option;
            return true;
        }
        // The empty name comes from an argument such as "--=x". Every option starts with the empty
        // string, so without this test it would be reported as ambiguous among them all instead of
        // unknown.
        if (!name.empty() && full.compare(0, name.size(), name) == 0) {
            found = &option;
            // Collects the names for the message: "--re" gives "--resize, --resample". "--qual"
            // matches only "quality" and is accepted.
            candidates += (matches++ == 0 ? "--" : ", --") + full;
        }
    }
    if (matches == 1) return true;
    // With several matches `found` still points at the last one, so it is cleared before failing.
    found = nullptr;
    error = matches == 0 ? "unknown option --" + name
                         : "option --" + name + " is ambiguous (" + candidates + ")";
    return false;
}

// Returns null for an unknown letter. Rows whose shortName is 0 are passed over, so a zero
// character cannot match them.
const Option* findShort(char name) {
    for (const Option& option : OPTIONS)
        if (option.shortName != 0 && option.shortName == name) return &option;
    return nullptr;
}

// Applies the options to `line` in order, keeping the settings that the
// operands after them take.
class Parser {
public:
    explicit Parser(CommandLine& line) : line_(line) {}

    void operand(const std::string& path, bool isList) {
        // The settings are copied here, so later options do not reach back to this picture. A list
        // operand carries one set, fixed at the place where the list was named.
        line_.pictures.push_back({path, defaults_, isList});
        // Settings given so far now have a picture to apply to, so none of them is unused any
        // more.
        unusedSetting_.reset();
    }

    // `written`: the option as the message names it ("-o", "--quality").
    bool apply(const Option& option, const std::string& written, const std::string& value,
               std::string& error) {
        // Each case either returns false with `error` filled or returns true. Options with a plain
        // field may be repeated, and the last one counts; the three that go through setFile may
        // not.
        switch (option.id) {
            case Id::Output:
                return setFile(line_.output, written, value, error);
            case Id::Viewer:
                return setFile(line_.viewer, written, value, error);
            case Id::Screens:
                return setFile(line_.screens, written, value, error, "a folder name");
            case Id::FilesFrom:
                if (value.empty()) {
                    error = "option " + written + " needs a file name";
                    return false;
                }
                // A list is queued among the pictures, in order, without being opened here. It
                // therefore also satisfies the later test that some picture was given, even if the
                // list turns out to be empty.
                operand(value, true);
                return true;
            case Id::Resize: {
                int32_t type = 0;
                if (!lookUp(RESIZE_NAMES, value, type)) {
                    error = "--resize must be exact, fit or fill, not '" + value + "'";
                    return false;
                }
                defaults_.resizeType = ResizeType(type);
                return setting("--resize " + value);
            }
            case Id::Resample: {
                int32_t method = 0;
                if (!lookUp(RESAMPLE_NAMES, value, method)) {
                    error = "--resample must be bilinear, point or bicubic, not '" + value + "'";
                    return false;
                }
                defaults_.resampleMethod = ResampleMethod(method);
                return setting("--resample " + value);
            }
            case Id::Quality:
                // Parses straight into the running settings, which is sound because parseNumber
                // leaves its target unchanged on failure.
                if (!parseNumber(value, 1, 99, defaults_.jpegQuality)) {
                    error = "--quality must be a whole number from 1 to 99, not '" + value + "'";
                    return false;
                }
                return setting("--quality " + value);
            case Id::Gamma:
                if (!parseNumber(value, 0, 99, defaults_.gammaStep)) {
                    error = "--gamma must be a whole number from 0 to 99, not '" + value + "'";
                    return false;
                }
                return setting("--gamma " + value);
            case Id::RotatePortrait:
                defaults_.rotate = 1;
                return setting("--rotate-portrait");
            case Id::NoRotate:
                defaults_.rotate = 0;
                return setting("--no-rotate");
            case Id::Jobs:
                if (!parseNumber(value, 1, 256, line_.jobs)) {
                    error = "--jobs must be a whole number from 1 to 256, not '" + value + "'";
                    return false;
                }
                return true;
            case Id::List: line_.list = true; return true;
            case Id::Null: line_.nullSeparated = true; return true;
            case Id::Quiet: line_.quiet = true; return true;
            case Id::Verbose: line_.verbose = true; return true;
            case Id::Strict: line_.strict = true; return true;
            case Id::Help: line_.help = true; return true;
            case Id::Version: line_.version = true; return true;
        }
        // Reached by no enumerator, since each case above returns; it gives the function a value
        // on every path.
        return true;
    }

    // The first setting given after the last picture, if any.
    const std::optional<std::string>& unusedSetting() const { return unusedSetting_; }

private:
    bool setFile(std::string& field, const std::string& written, const std::string& value,
                 std::string& error, const char* what = "a file name") {
        // An empty value has to be refused, because an empty field is what marks the option as not
        // yet given in the test below.
        if (value.empty()) {
            error = "option " + written + " needs " + what;
            return false;
        }
        if (!field.empty()) {
            error = "option " + written + " given twice (" + field + " and " + value + ")";
            return false;
        }
        field = value;
        return true;
    }
    // Remembers only the first setting since the last operand, in its full long form. After "a.jpg
    // --gamma 3 --no-rotate" it holds "--gamma 3", which is what the error names. Returns true so
    // that a case can end with it.
    bool setting(const std::string& text) {
        if (!unusedSetting_) unusedSetting_ = text;
        return true;
    }

    // A reference to the caller's object, which must outlive the parser.
    CommandLine& line_;
    PictureSettings defaults_ = FACTORY_SETTINGS;
    std::optional<std::string> unusedSetting_;
};

}  // namespace

// Ranges, defaults and the picture limit are written out here by hand. They repeat the bounds in
// Parser::apply, FACTORY_SETTINGS and MAX_PICTURES, so a change there needs the same change in
// this text.
const char* const USAGE_TEXT =
    "Usage: picarta-build [options] -o OUTPUT PICTURE...\n"
    "       picarta-build --list [options] PICTURE...\n"
    "Builds a Game Boy Advance cartridge image from up to 999 pictures.\n"
    "\n"
    "  -o, --output FILE        the cartridge image to write (written as given;\n"
    "                           no \".gba\" is added); - writes it to standard\n"
    "                           output, which must not be a terminal\n"
    "  --viewer FILE            the viewer program (default: main.bin beside\n"
    "                           the executable, else ../share/picarta/main.bin\n"
    "                           from its folder, as installed)\n"
    "  --screens DIR            once the image is written, also write into DIR\n"
    "                           (made if missing) what the handheld shows of\n"
    "                           each picture: DIR/001.png for the first picture,\n"
    "                           DIR/002.png for the second, ... (240 x 160 PNG)\n"
    "  --files-from FILE        more pictures, one path a line, read from FILE\n"
    "                           (- for standard input) and taken as if given\n"
    "                           at this place\n"
    "  -0, --null               the --files-from lists end each path with a NUL\n"
    "                           byte instead (as find -print0 writes them)\n"
    "  --resize exact|fit|fill  (default fill)\n"
    "  --resample bilinear|point|bicubic  (default bilinear)\n"
    "  --quality N              JPEG quality, 1-99 (default 85)\n"
    "  --gamma N                brightening step, 0-99 (default 0)\n"
    "  --rotate-portrait | --no-rotate  (default: rotate portrait pictures)\n"
    "  --list                   probe only, no -o needed: print one tab-separated\n"
    "                           line per row that would be built: path, size,\n"
    "                           width, height, format label, status, resize,\n"
    "                           resample, quality, gamma, rotate; a tab, newline\n"
    "                           or backslash in a path is printed as \\t, \\n, \\\\\n"
    "  -j, --jobs N             pictures converted at once, 1-256 (default: the\n"
    "                           number of cores); the image is the same for any N\n"
    "  -q, --quiet              no progress output\n"
    "  -v, --verbose            one line per picture: its number, whether it was\n"
    "                           copied or converted, the size of its stream\n"
    "  --strict                 any warning fails the run before the image is\n"
    "                           written\n"
    "  -h, --help               this text\n"
    "  -V, --version            the program's version\n"
    "\n"
    "Setting options (--resize, --resample, --quality, --gamma, --rotate-portrait,\n"
    "--no-rotate) apply to the pictures that follow them:\n"
    "  picarta-build -o show.gba --quality 70 a.jpg b.png --quality 95 c.jpg\n"
    "Short options may be bundled (-qj4 -o show.gba) and long ones shortened\n"
    "while they stay unambiguous (--qual 70).\n"
    "\n"
    "xargs splits a long list of pictures into several runs, each writing its\n"
    "own image over the one before; give a long list with --files-from instead:\n"
    "  find photos -name '*.jpg' -print0 |\n"
    "      picarta-build -0 --files-from - -o show.gba\n"
    "\n"
    "Exit status: 0 built (warnings may have been printed); 1 the build failed,\n"
    "or with --strict a warning was given (a file skipped, pictures past 999 left\n"
    "out, a damaged picture, an image over 32 MiB), or a screen could not be\n"
    "written (the image is); 2 usage error, an output or a screen that is one of\n"
    "the pictures or the viewer, or a list that cannot be read; 130, 143, 129\n"
    "stopped by SIGINT, SIGTERM, SIGHUP (nothing written, nothing left; a stop\n"
    "while the screens are written keeps the image and the screens done).\n";

const char* resizeName(ResizeType type) {
    // The enum has a fixed int32_t base and can hold values outside its names; those give "?"
    // instead of an index beyond the array.
    return type >= 0 && size_t(type) < RESIZE_NAMES.size() ? RESIZE_NAMES[size_t(type)] : "?";
}

const char* resampleName(ResampleMethod method) {
    return method >= 0 && size_t(method) < RESAMPLE_NAMES.size() ? RESAMPLE_NAMES[size_t(method)]
                                                                 : "?";
}

// On false, `error` is set and `line` may already be partly filled. Pass a fresh CommandLine:
// nothing is reset here, and a file field filled beforehand would count as given.
bool parseCommandLine(const std::vector<std::string>& args, CommandLine& line, std::string& error) {
    Parser parser(line);
    bool operandsOnly = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" and an empty string are too short to be options and become operands, as does
        // everything after "--".
        if (operandsOnly || arg.size() < 2 || arg[0] != '-') {
            parser.operand(arg, false);
            continue;
        }
        if (arg == "--") {
            operandsOnly = true;
            continue;
        }
        if (arg[1] == '-') {
            // "--name=value" is the same as "--name value".
            const size_t equals = arg.find('=');
            // The name stops at the first '=', so a value may contain more of them:
            // "--output=a=b.gba" gives the name "output" and the value "a=b.gba". Without '=' the
            // count is npos, which takes the rest of the argument.
            const std::string name = arg.substr(2, equals == std::string::npos ? equals : equals - 2);
            const Option* option = nullptr;
            if (!findLong(name, option, error)) return false;
            // Messages use the full name even when the user shortened it, so "--out" is reported
            // as "--output".
            const std::string written = std::string("--") + option->longName;
            std::string value;
            if (equals != std::string::npos) {
                if (!option->takesValue) {
                    error = "option " + written + " takes no value";
                    return false;
                }
                value = arg.substr(equals + 1);
            } else if (option->takesValue) {
                if (i + 1 >= args.size()) {
                    error = "option " + written + " needs a value";
                    return false;
                }
                // The next argument is taken whatever it looks like, so "-" or a name starting
                // with a dash can be a value. Advancing `i` keeps the loop from reading it again
                // as an operand.
                value = args[++i];
            }
            if (!parser.apply(*option, written, value, error)) return false;
            continue;
        }
        // Short options, possibly several in one argument; one that takes a
        // value takes the rest of the argument, or else the next argument.
        for (size_t at = 1; at < arg.size(); ++at) {
            const Option* option = findShort(arg[at]);
            const std::string written = std::string("-") + arg[at];
            if (option == nullptr) {
                error = "unknown option " + written;
                return false;
            }
            if (!option->takesValue) {
                if (!parser.apply(*option, written, "", error)) return false;
                continue;
            }
            std::string value = arg.substr(at + 1);
            if (value.empty()) {
                if (i + 1 >= args.size()) {
                    error = "option " + written + " needs a value";
                    return false;
                }
                value = args[++i];
            }
            if (!parser.apply(*option, written, value, error)) return false;
            break;
        }
    }
    // Tested only after the whole line was read, so a bad option anywhere still fails. Help and
    // version skip the checks below and need neither pictures nor an output.
    if (line.help || line.version) return true;
    if (line.pictures.empty()) {
        error = "no picture files given";
        return false;
    }
    // Catches a setting placed after the last picture, as in "a.jpg --quality 70", which would
    // otherwise have no effect. A line with settings but no picture at all has already failed
    // above with the plainer message.
    if (parser.unusedSetting()) {
        error = *parser.unusedSetting() + " applies to no picture";
        return false;
    }
    // Listing needs no output, but naming one along with --list is accepted.
    if (!line.list && line.output.empty()) {
        error = "no output file given (-o FILE)";
        return false;
    }
    if (line.list && !line.screens.empty()) {
        error = "--screens needs an image to show; --list builds none";
        return false;
    }
    return true;
}

}  // namespace picarta::cli
