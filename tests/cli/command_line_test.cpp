// The arguments as GNU tools take them, the per-picture settings, the usage
// errors, and the lists of --files-from.
#include "command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "picture_lists.h"

namespace picarta::cli {
namespace {

// A line's pictures as text: each path (marked when it is a list) with the
// settings it takes.
std::vector<std::string> picturesOf(const CommandLine& line) {
    std::vector<std::string> pictures;
    // One line for each operand, in the order given, such as "b.png fit bilinear q70 g3 r0":
    // resize, resample, quality, gamma and rotation. A wrong setting then shows beside the picture
    // it belongs to.
    for (const PictureOperand& p : line.pictures) {
        const PictureSettings& s = p.defaults;
        pictures.push_back((p.isList ? "list " : "") + p.path + " " + resizeName(s.resizeType) + " " +
                           resampleName(s.resampleMethod) + " q" + std::to_string(s.jpegQuality) +
                           " g" + std::to_string(s.gammaStep) + " r" + std::to_string(s.rotate));
    }
    return pictures;
}

// EXPECT and not ASSERT, because gtest's ASSERT macros cannot be used in a function that returns a
// value. After a failure the caller goes on with whatever the line holds.
CommandLine parsed(const std::vector<std::string>& args) {
    CommandLine line;
    std::string error;
    EXPECT_TRUE(parseCommandLine(args, line, error)) << error;
    return line;
}

TEST(CommandLine, SpellingsOfTheSameOptionsGiveTheSameLine) {
    const std::vector<std::string> expected = {"a.jpg fill bilinear q70 g0 r0",
                                               "b.png fit bilinear q70 g3 r0"};
    // A value may follow its option or be attached to it, short options may be joined, and a long
    // name may be cut to any start that fits one option alone. -qoshow.gba is -q and then -o with
    // the rest as its value, so an option that takes a value ends the group.
    const std::vector<std::vector<std::string>> spellings = {
        {"-o", "show.gba", "-j", "4", "-q", "--quality", "70", "--no-rotate", "a.jpg", "--resize",
         "fit", "--gamma", "3", "b.png"},
        {"-oshow.gba", "-j4", "-q", "--quality=70", "--no-rotate", "a.jpg", "--resize=fit",
         "--gamma=3", "b.png"},
        {"-qj4", "-o", "show.gba", "--qual", "70", "--no", "a.jpg", "--resi", "fit", "--g=3",
         "b.png"},
        {"-qoshow.gba", "--jobs=4", "--quality", "70", "--no-r", "a.jpg", "--resize", "fit",
         "--gam", "3", "b.png"},
        {"-q", "-o", "show.gba", "--jo", "4", "--quality", "70", "--no-rotate", "--", "a.jpg"},
    };
    for (const std::vector<std::string>& args : spellings) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const CommandLine line = parsed(args);
        EXPECT_EQ(line.output, "show.gba");
        EXPECT_EQ(line.jobs, 4u);
        EXPECT_TRUE(line.quiet);
        // The spelling that ends its options with "--" has a.jpg only, so it is compared with the
        // first entry alone.
        if (args.back() == "b.png") {
            EXPECT_EQ(picturesOf(line), expected);
        } else {
            EXPECT_EQ(picturesOf(line), std::vector<std::string>{expected[0]});
        }
    }
    // After "--" everything is a picture, even what looks like an option.
    const CommandLine afterDashes = parsed({"-o", "x.gba", "--", "-q", "--quality", "a.jpg", "-"});
    // Neither -q nor --quality acts as an option here, so all four arguments after the dashes are
    // pictures.
    EXPECT_FALSE(afterDashes.quiet);
    EXPECT_EQ(afterDashes.pictures.size(), 4u);
    EXPECT_EQ(afterDashes.pictures[0].path, "-q");
    // A lone "-" is a picture named so.
    EXPECT_EQ(parsed({"--list", "-"}).pictures.at(0).path, "-");
    // --screens takes its folder in every spelling; none given, none written.
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"-o", "x.gba", "--screens", "shots/", "a.jpg"},
                                               {"-o", "x.gba", "--screens=shots/", "a.jpg"},
                                               {"--scr", "shots/", "-o", "x.gba", "a.jpg"}})
        EXPECT_EQ(parsed(args).screens, "shots/") << ::testing::PrintToString(args);
    // Empty can mean that no folder was asked for because the parser refuses "--screens=" with
    // nothing after it.
    EXPECT_EQ(parsed({"-o", "x.gba", "a.jpg"}).screens, "");
}

TEST(CommandLine, FlagsAndTheirShortForms) {
    struct Case {
        std::vector<std::string> args;
        // The values in each case follow this order. All seven are compared every time, so a flag
        // set by mistake is found as well as one that is missing.
        bool list, quiet, verbose, strict, nullSeparated, help, version;
    } cases[] = {
        {{"--list", "a"}, true, false, false, false, false, false, false},
        {{"-v", "-o", "x", "a"}, false, false, true, false, false, false, false},
        {{"--verbose", "--strict", "-o", "x", "a"}, false, false, true, true, false, false, false},
        {{"-0qv", "-o", "x", "a"}, false, true, true, false, true, false, false},
        {{"--null", "--li", "a"}, true, false, false, false, true, false, false},
        {{"-h"}, false, false, false, false, false, true, false},
        {{"--he"}, false, false, false, false, false, true, false},
        {{"-V"}, false, false, false, false, false, false, true},
        {{"--vers"}, false, false, false, false, false, false, true},
    };
    // -0qv sets three flags from one argument. --vers is about as short as that name can be: --ver
    // would fit --verbose too. Help and version are accepted with neither an output nor a picture.
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const CommandLine line = parsed(c.args);
        EXPECT_EQ(line.list, c.list);
        EXPECT_EQ(line.quiet, c.quiet);
        EXPECT_EQ(line.verbose, c.verbose);
        EXPECT_EQ(line.strict, c.strict);
        EXPECT_EQ(line.nullSeparated, c.nullSeparated);
        EXPECT_EQ(line.help, c.help);
        EXPECT_EQ(line.version, c.version);
    }
}

TEST(CommandLine, ListsTakeTheSettingsBeforeThemInTheirPlace) {
    // A list stays a single operand in its place among the pictures, with the settings that stand
    // before it. Parsing keeps only its name, here l1.txt and "-".
    const CommandLine line = parsed({"--list", "a.jpg", "--quality", "60", "--files-from", "l1.txt",
                                     "b.jpg", "--resample=point", "--files-from=-", "c.jpg"});
    // Quality 60 comes after a.jpg and so starts with l1.txt; point starts with the second list
    // and goes on to c.jpg. Nothing given after a list reaches back to it.
    EXPECT_EQ(picturesOf(line), (std::vector<std::string>{
                                    "a.jpg fill bilinear q85 g0 r1",
                                    "list l1.txt fill bilinear q60 g0 r1",
                                    "b.jpg fill bilinear q60 g0 r1",
                                    "list - fill point q60 g0 r1",
                                    "c.jpg fill point q60 g0 r1",
                                }));
    // A list counts as pictures for the settings before it.
    EXPECT_EQ(picturesOf(parsed({"-o", "x", "--gamma", "9", "--files-from", "l"})),
              std::vector<std::string>{"list l fill bilinear q85 g9 r1"});
}

// A setting after the last picture is an error, as it would have no effect; with two of them the
// first is named. Without any picture the missing pictures are reported instead, as for --quality
// 70 alone.
TEST(CommandLine, UsageErrorsSayWhatIsWrong) {
    // Where a name is cut short, the message lists each option it fits: --re fits --resize and
    // --resample, and --r also --rotate-portrait. An option given twice is named as in its second
    // use, in full if it was cut, with both values in the order given.
    struct Case {
        std::vector<std::string> args;
        // The bare text, without the program's name or the hint about --help, which the program
        // puts around it.
        std::string error;
    } cases[] = {
        {{"-o", "x.gba", "a.jpg", "--quality", "50"}, "--quality 50 applies to no picture"},
        {{"-o", "x.gba", "a.jpg", "--quality=50", "--gamma", "2"}, "--quality 50 applies to no picture"},
        {{"a.jpg", "--no-rotate", "-o", "x.gba"}, "--no-rotate applies to no picture"},
        {{"--list", "a.jpg", "--resize", "fit", "-q"}, "--resize fit applies to no picture"},
        {{"-o", "a.gba", "-o", "b.gba", "p.jpg"}, "option -o given twice (a.gba and b.gba)"},
        {{"-oa.gba", "--output=b.gba", "p.jpg"}, "option --output given twice (a.gba and b.gba)"},
        {{"--viewer", "m.bin", "--viewer", "n.bin", "--list", "p.jpg"},
         "option --viewer given twice (m.bin and n.bin)"},
        {{"-o", "x.gba", "--re", "fit", "a.jpg"}, "option --re is ambiguous (--resize, --resample)"},
        {{"-o", "x.gba", "--r", "a.jpg"},
         "option --r is ambiguous (--resize, --resample, --rotate-portrait)"},
        {{"-o", "x.gba", "--frobnicate", "a.jpg"}, "unknown option --frobnicate"},
        {{"-o", "x.gba", "-x", "a.jpg"}, "unknown option -x"},
        {{"-qx", "-o", "x.gba", "a.jpg"}, "unknown option -x"},
        {{"-o", "x.gba", "--li=yes", "a.jpg"}, "option --list takes no value"},
        {{"-o", "x.gba", "a.jpg", "-j"}, "option -j needs a value"},
        {{"-o", "x.gba", "a.jpg", "--jobs"}, "option --jobs needs a value"},
        {{"-o", "x.gba", "-j0", "a.jpg"}, "--jobs must be a whole number from 1 to 256, not '0'"},
        {{"-o", "x.gba", "--files-from=", "a.jpg"}, "option --files-from needs a file name"},
        {{"-o", "x.gba", "--screens=", "a.jpg"}, "option --screens needs a folder name"},
        {{"--screens", "a", "-o", "x.gba", "--scr", "b", "p.jpg"},
         "option --screens given twice (a and b)"},
        {{"-o", "x.gba", "--s", "shots", "a.jpg"}, "option --s is ambiguous (--screens, --strict)"},
        {{"--list", "--screens", "shots", "a.jpg"},
         "--screens needs an image to show; --list builds none"},
        {{"-o", "x.gba", "a.jpg", "--screens"}, "option --screens needs a value"},
        {{"-o", "", "a.jpg"}, "option -o needs a file name"},
        {{"--list"}, "no picture files given"},
        {{"--quality", "70"}, "no picture files given"},
        {{"a.jpg"}, "no output file given (-o FILE)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        // New for each case, so an error or a value from an earlier case cannot make a later one
        // pass.
        CommandLine line;
        std::string error;
        EXPECT_FALSE(parseCommandLine(c.args, line, error));
        EXPECT_EQ(error, c.error);
    }
}

// A path ends at a newline or, when asked, at a NUL byte; the last one needs no end mark. Empty
// pieces are dropped, so blank lines and two NUL bytes in a row give no path, and an empty text
// gives an empty list.
TEST(PictureLists, SplitByLinesOrNulBytes) {
    struct Case {
        // Texts with NUL bytes are made with an explicit length, since a string built from a plain
        // literal would end at the first NUL.
        std::string text;
        // When set, a newline is part of the path, as in "a\nb.jpg". When not set, a carriage
        // return before the newline is taken off, so lists with Windows line ends give usable
        // names.
        bool nullSeparated;
        std::vector<std::string> paths;
    } cases[] = {
        {"a.jpg\nb c.png\n", false, {"a.jpg", "b c.png"}},
        {"a.jpg\nlast.png", false, {"a.jpg", "last.png"}},
        {"a.jpg\r\nwin.png\r\n", false, {"a.jpg", "win.png"}},
        {"\n\na.jpg\n\n\nb.jpg\n", false, {"a.jpg", "b.jpg"}},
        {"", false, {}},
        {std::string("a\nb.jpg\0tab\there.png\0", 20), true, {"a\nb.jpg", "tab\there.png"}},
        {std::string("one\0\0two", 8), true, {"one", "two"}},
        {"no end", true, {"no end"}},
        // A carriage return is kept where NUL bytes end the paths.
        {std::string("x\r\0", 3), true, {"x\r"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.text));
        EXPECT_EQ(splitPictureList(c.text, c.nullSeparated), c.paths);
    }
}

}  // namespace
}  // namespace picarta::cli
