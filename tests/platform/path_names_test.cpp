// The parts of file names as text, by the system's own rules.
#include <gtest/gtest.h>

#include <string>

#include "path_names.h"

namespace picarta {
namespace {

struct NameCase {
    const char* path;
    const char* folder;      // folderOf
    const char* leaf;        // leafOf
    bool absolute;           // isAbsolutePath
    const char* untrailed;   // withoutTrailingSeparators
};

const NameCase NAME_CASES[] = {
    {"/roms/show.gba", "/roms/", "show.gba", true, "/roms/show.gba"},
    {"show.gba", "", "show.gba", false, "show.gba"},
    {"/show.gba", "/", "show.gba", true, "/show.gba"},
    {"a/b/c", "a/b/", "c", false, "a/b/c"},
    {"roms/", "roms/", "", false, "roms"},
    {"roms///", "roms///", "", false, "roms"},
    {"/", "/", "", true, "/"},
    {"//", "//", "", true, "/"},
    {"", "", "", false, ""},
#ifdef _WIN32
    // Both separators count on Windows, whichever comes last, and a drive
    // starts an absolute name; its root keeps its separator.
    {"C:\\roms\\show.gba", "C:\\roms\\", "show.gba", true, "C:\\roms\\show.gba"},
    {"C:\\show.gba", "C:\\", "show.gba", true, "C:\\show.gba"},
    {"C:\\", "C:\\", "", true, "C:\\"},
    {"C:\\roms\\\\", "C:\\roms\\\\", "", true, "C:\\roms"},
    {"a\\b/c", "a\\b/", "c", false, "a\\b/c"},
    {"a/b\\c", "a/b\\", "c", false, "a/b\\c"},
    {"\\\\server\\share\\x", "\\\\server\\share\\", "x", true, "\\\\server\\share\\x"},
#else
    // Elsewhere a backslash and a colon are parts of a name.
    {"a\\b", "", "a\\b", false, "a\\b"},
    {"roms/a\\b", "roms/", "a\\b", false, "roms/a\\b"},
    {"C:\\roms", "", "C:\\roms", false, "C:\\roms"},
    {"roms\\", "", "roms\\", false, "roms\\"},
#endif
};

TEST(PathNames, PartsOfANameAsTheSystemSeesThem) {
    for (const NameCase& c : NAME_CASES) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(folderOf(c.path), c.folder);
        EXPECT_EQ(leafOf(c.path), c.leaf);
        EXPECT_EQ(isAbsolutePath(c.path), c.absolute);
        EXPECT_EQ(withoutTrailingSeparators(c.path), c.untrailed);
        // The folder and the leaf are the whole name.
        EXPECT_EQ(std::string(c.folder) + c.leaf, c.path);
    }
}

TEST(PathNames, TheSeparatorWrittenIsOneThatSeparates) {
#ifdef _WIN32
    EXPECT_EQ(preferredPathSeparator(), '\\');
#else
    EXPECT_EQ(preferredPathSeparator(), '/');
#endif
    // A name joined with it splits back into its folder and its leaf.
    const std::string joined = std::string("roms") + preferredPathSeparator() + "show.gba";
    EXPECT_TRUE(isPathSeparator(preferredPathSeparator()));
    EXPECT_EQ(folderOf(joined), joined.substr(0, 5));
    EXPECT_EQ(leafOf(joined), "show.gba");
}

}  // namespace
}  // namespace picarta
