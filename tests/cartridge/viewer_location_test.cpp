// Where a build looks for main.bin when no viewer is named: beside the
// executable, then in the installed data folder relative to it.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"
#include "viewer_location.h"

namespace picarta {
namespace {

namespace fs = std::filesystem;

TEST(ViewerLocation, BesideTheProgramFirstThenTheDataFolderRelativeToIt) {
    // Every path is laid out under a fresh prefix: the program's folder is bin/, and dataFolder is
    // read from there, so ../share/picarta means share/picarta under the prefix. Where no file
    // exists at either place, found is still bin/main.bin: the function gives the place beside the
    // program as its answer, not an empty string.
    const struct Case {
        const char* what;
        std::vector<std::string> files;    // under the prefix
        std::vector<std::string> folders;  // under the prefix
        std::string dataFolder;            // relative to bin/
        std::string found;                 // under the prefix
    } cases[] = {
        {"both", {"bin/main.bin", "share/picarta/main.bin"}, {}, "../share/picarta",
         "bin/main.bin"},
        {"installed only", {"share/picarta/main.bin"}, {}, "../share/picarta",
         "share/picarta/main.bin"},
        {"another data folder", {"share/picarta/main.bin", "data/main.bin"}, {}, "../data",
         "data/main.bin"},
        {"neither: the place beside", {"share/main.bin"}, {}, "../share/picarta", "bin/main.bin"},
        {"a folder named main.bin beside", {"share/picarta/main.bin"}, {"bin/main.bin"},
         "../share/picarta", "share/picarta/main.bin"},
        {"a folder in the data folder too", {}, {"bin/main.bin", "share/picarta/main.bin"},
         "../share/picarta", "bin/main.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::ScratchDir prefix;
        fs::create_directories(prefix.path() / "bin");
        // Folders come first; one named bin/main.bin stands where the viewer would be and must not
        // be taken for it.
        for (const std::string& folder : c.folders) fs::create_directories(prefix.path() / folder);
        for (const std::string& file : c.files) {
            fs::create_directories((prefix.path() / file).parent_path());
            test::writeFile((prefix.path() / file).string(), std::string("viewer"));
        }
        const std::string beside = (prefix.path() / "bin" / "main.bin").string();
        // The expected path is in normal form, so a result still holding bin/../share would fail.
        EXPECT_EQ(findViewerProgram(realFileSystem(), beside, c.dataFolder),
                  (prefix.path() / c.found).lexically_normal().string());
    }
}

#ifndef _WIN32
// A linked main.bin counts as what it points to.
TEST(ViewerLocation, LinksAreFollowed) {
    test::ScratchDir prefix;
    fs::create_directories(prefix.path() / "usr/bin");
    fs::create_directories(prefix.path() / "usr/share/picarta");
    test::writeFile(prefix.file("usr/share/picarta/real.bin"), std::string("viewer"));
    // The relative target is resolved from the link's own folder, not from the working directory.
    fs::create_symlink("real.bin", prefix.path() / "usr/share/picarta/main.bin");
    // The answer is the path of the link, not of real.bin behind it.
    EXPECT_EQ(findViewerProgram(realFileSystem(), prefix.file("usr/bin/main.bin"), "../share/picarta"),
              prefix.file("usr/share/picarta/main.bin"));
    // The link stays behind without a target, so neither place has a file and the answer falls
    // back to the one beside the program.
    fs::remove(prefix.path() / "usr/share/picarta/real.bin");
    EXPECT_EQ(findViewerProgram(realFileSystem(), prefix.file("usr/bin/main.bin"), "../share/picarta"),
              prefix.file("usr/bin/main.bin"))
        << "a dangling link is no viewer";
}
#endif

}  // namespace
}  // namespace picarta
