// Partial success is visible: a JPEG libjpeg had to mend is warned about;
// with --strict every warning (a file skipped, pictures past 999, a damaged
// picture, an image past what the handheld addresses) fails the run before
// the image is written; --verbose tells what became of each picture.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "cli_process.h"
#include "picture_fixtures.h"
#include "test_support.h"

namespace picarta {
namespace {

namespace fs = std::filesystem;
using test::contentsOf;
using test::FolderContents;
using test::linesOf;
using test::ProcessResult;

// The last line of each strict run that stops, compared whole; the warning it speaks of must be
// the line before it.
constexpr const char* STRICT_STOP =
    "picarta-build: --strict: stopped at the warning above; nothing was written";

// The image goes into a folder of its own, out, so that its whole content can be compared while
// tests add pictures beside it.
class CliWarningsTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::writeJpegFixture(dir_.file("a.jpg"), 240, 160, 90, 1);
        test::writePngFixture(dir_.file("b.png"), 100, 200, 2);
        test::writeFile(dir_.file("notes.jpg"), "not a picture\n");
        // Cut short: one that goes in unchanged, one that is converted.
        for (const auto& [name, width, height] :
             {std::tuple{"cut-small.jpg", 240, 160}, std::tuple{"cut-large.jpg", 1200, 900}}) {
            // The first has the screen's size and is copied, the second is larger and is
            // converted, so damage has to be noticed on both ways into the image.
            test::writeJpegFixture(dir_.file(name), width, height, 90, 3);
            std::vector<uint8_t> bytes = test::readFile(dir_.file(name));
            // Half the file keeps the headers and the start of the picture data: libjpeg can open
            // it and then runs out of data, which it mends with a warning instead of giving up.
            bytes.resize(bytes.size() / 2);
            test::writeFile(dir_.file(name), bytes);
        }
        test::writeFile(dir_.file("viewer.bin"), test::viewerStandIn(3000));
        fs::create_directory(dir_.path() / "out");
        test::writeFile(dir_.file("out/show.gba"), "the user's previous image");
    }
    // The common options stand first and -q hides the progress, so standard error holds only
    // warnings, errors and what a test asks for in args.
    ProcessResult run(const std::vector<std::string>& args) {
        std::vector<std::string> all = {"-q", "--viewer", "viewer.bin", "-o", "out/show.gba"};
        all.insert(all.end(), args.begin(), args.end());
        return test::runProgram(test::picartaBuild(), all, dir_.path());
    }
    test::ScratchDir dir_;
};

// Run with one job and with four, since the warnings must come in the order of the pictures
// whichever worker finishes first.
TEST_F(CliWarningsTest, AJpegLibjpegHadToMendIsWarnedAbout) {
    for (const char* jobs : {"-j1", "-j4"}) {
        SCOPED_TRACE(jobs);
        const ProcessResult result = run({jobs, "a.jpg", "cut-small.jpg", "b.png", "cut-large.jpg"});
        EXPECT_EQ(result.exitCode, 0);
        const std::vector<std::string> lines = linesOf(result.err);
        ASSERT_EQ(lines.size(), 2u) << result.err;
        for (size_t i = 0; i < 2; ++i) {
            // The text stops inside the bracket, so what follows libjpeg's own message is left
            // open.
            const std::string start = std::string("picarta-build: warning: ") +
                                      (i == 0 ? "cut-small.jpg" : "cut-large.jpg") +
                                      ": damaged data; libjpeg decoded what it could (Premature end of JPEG file";
            EXPECT_EQ(lines[i].rfind(start, 0), 0u) << lines[i];
        }
        // The damaged pictures are in the image too: four given, four streams.
        EXPECT_EQ(test::streamsOf(test::readFile(dir_.file("out/show.gba"))).size(), 4u);
    }
    // An undamaged picture gets no warning.
    const ProcessResult clean = run({"a.jpg", "b.png"});
    EXPECT_EQ(clean.exitCode, 0);
    EXPECT_EQ(clean.err, "");
}

TEST_F(CliWarningsTest, StrictFailsOnEveryWarningBeforeTheImageIsWritten) {
    // 20 MiB JPEGs that go in unchanged: the second ends past 32 MiB.
    test::writeJpegFixture(dir_.file("big.jpg"), 240, 160, 90, 5, 20u << 20);
    // One more than the limit, so the message names the first picture left out and 0 more.
    std::vector<std::string> thousand;
    for (int i = 0; i < 1000; ++i) thousand.push_back("a.jpg");
    struct Case {
        const char* what;
        std::vector<std::string> pictures;
        std::string warning;  // the start of the warning's line
    } cases[] = {
        {"a file skipped", {"a.jpg", "notes.jpg", "b.png"}, "picarta-build: warning: skipped notes.jpg: "},
        {"a damaged picture", {"a.jpg", "cut-small.jpg", "b.png"},
         "picarta-build: warning: cut-small.jpg: damaged data; "},
        {"pictures past 999", thousand,
         "picarta-build: warning: more than 999 pictures; only the first 999 are used, a.jpg and 0 "
         "more are left out"},
        {"an image past 32 MiB", {"a.jpg", "big.jpg", "big.jpg"},
         "picarta-build: warning: out/show.gba is "},
    };
    // Names with their bytes, so a changed image is noticed as well as a new file.
    const FolderContents before = contentsOf(dir_.path() / "out");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> strict = {"--strict"};
        strict.insert(strict.end(), c.pictures.begin(), c.pictures.end());
        const ProcessResult failed = run(strict);
        // Status 1, as for other failed runs; 2 is kept for usage errors.
        EXPECT_EQ(failed.exitCode, 1);
        const std::vector<std::string> lines = linesOf(failed.err);
        // One warning and the stop: the run ends there, with no summary after it.
        ASSERT_EQ(lines.size(), 2u) << failed.err;
        EXPECT_EQ(lines[0].rfind(c.warning, 0), 0u) << lines[0];
        EXPECT_EQ(lines[1], STRICT_STOP);
        EXPECT_EQ(contentsOf(dir_.path() / "out"), before);

        // Without --strict the same warning, and the image.
        const ProcessResult lenient = run(c.pictures);
        EXPECT_EQ(lenient.exitCode, 0);
        ASSERT_EQ(linesOf(lenient.err).size(), 1u) << lenient.err;
        // --strict changes what follows a warning, not its text.
        EXPECT_EQ(linesOf(lenient.err)[0], lines[0]);
        // The image was really replaced here, so the unchanged folder in the strict run came from
        // --strict and not from a build that writes nothing.
        EXPECT_NE(contentsOf(dir_.path() / "out"), before);
        // Puts the folder back to the state in before, which the next case is compared with.
        test::writeFile(dir_.file("out/show.gba"), "the user's previous image");
    }
    // With nothing to warn about, --strict builds.
    EXPECT_EQ(run({"--strict", "a.jpg", "b.png"}).exitCode, 0);
}

TEST_F(CliWarningsTest, VerboseTellsWhatBecameOfEachPicture) {
    // run already gives -q, so this also shows that both can be used together: the lines for each
    // picture appear without the progress.
    const ProcessResult result = run({"-v", "a.jpg", "notes.jpg", "b.png"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::vector<uint8_t> image = test::readFile(dir_.file("out/show.gba"));
    const std::vector<std::vector<uint8_t>> streams = test::streamsOf(image);
    ASSERT_EQ(streams.size(), 2u);
    // Numbers count the pictures in the image, so b.png is 2 after the skipped file. A copied
    // picture reports the size of its file, a converted one the size of its new stream.
    EXPECT_EQ(linesOf(result.err),
              (std::vector<std::string>{
                  "picarta-build: warning: skipped notes.jpg: not a picture format Picarta reads",
                  "picarta-build: picture 1: a.jpg: copied, " + std::to_string(fs::file_size(dir_.file("a.jpg"))) +
                      " bytes",
                  "picarta-build: picture 2: b.png: converted, " + std::to_string(streams[1].size()) + " bytes",
              }));
}

}  // namespace
}  // namespace picarta
