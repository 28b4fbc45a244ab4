// The screens of a built image as PNG files in a folder: each one exactly
// what the handheld shows, the folder made when missing, refusals before any
// work, and no half-written or temporary file left by any failure.
#include "screen_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fake_file_system.h"
#include "handheld_view.h"
#include "picture_fixtures.h"
#include "test_support.h"

namespace picarta {
namespace {

namespace fs = std::filesystem;
using test::FakeFileSystem;
using test::FileOp;
using test::JpegCoding;

// Picture `index` of `image` as the handheld shows it, 8 bits a channel.
std::vector<uint8_t> shownPixels(const std::vector<uint8_t>& image, uint32_t index) {
    return pictureOfHandheldScreen(handheldScreenOfImage(image, index)).raster().pixels;
}

class ScreenFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        image_ = test::assembleCartridge(
            test::viewerStandIn(3000),
            {test::jpegFixtureBytes(240, 160, JpegCoding::baseline, 85, 1),
             test::jpegFixtureBytes(100, 60, JpegCoding::grey, 85, 2),
             test::cutJpeg(test::jpegFixtureBytes(240, 160, JpegCoding::baseline, 85, 3), 50)});
        test::writeJpegFixture(dir_.file("photo.jpg"), 64, 48);
    }
    // `name` in the scratch folder, with the system's own separators.
    std::string path(const std::string& name) const {
        return (dir_.path() / name).make_preferred().string();
    }
    // `text` with each "@/name" a path in the scratch folder, written with
    // the system's own separators.
    std::string inScratch(const std::string& text) const {
        std::string out;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] != '@') {
                out += text[i];
                continue;
            }
            size_t end = i + 1;
            while (end < text.size() && text[end] != ':' && text[end] != ' ') ++end;
            const std::string name = text.substr(i + 1, end - i - 1);
            out += name.empty() ? dir_.path().string() : path(name.substr(1));
            i = end - 1;
        }
        return out;
    }
    // Plans `name` for the image's three pictures with photo.jpg as input.
    bool plan(const std::string& name, ScreenFolder& folder, OutputRefusal& refusal,
              std::string& error) {
        return planScreenFolder(realFileSystem(), path(name), 3, {{path("photo.jpg"), "picture"}},
                                folder, refusal, error);
    }
    bool write(FileSystem& fileSystem, const ScreenFolder& folder, uint32_t& written,
               std::string& error, const std::vector<BuildInput>& keep = {},
               const std::function<bool(uint32_t, uint32_t)>& beforeEach = {}) {
        return writeScreens(fileSystem, folder, image_, keep, beforeEach, written, error);
    }
    // The names in `folder`, sorted.
    std::vector<std::string> namesIn(const std::string& folder) const {
        std::vector<std::string> names;
        for (const auto& [name, bytes] : test::contentsOf(path(folder))) names.push_back(name);
        return names;
    }

    test::ScratchDir dir_;
    std::vector<uint8_t> image_;
};

TEST_F(ScreenFolderTest, EachPictureIsWrittenAsTheHandheldShowsIt) {
    ScreenFolder folder;
    OutputRefusal refusal = OutputRefusal::None;
    std::string error;
    ASSERT_TRUE(plan("shots", folder, refusal, error)) << error;
    EXPECT_TRUE(folder.create);
    EXPECT_FALSE(fs::exists(path("shots"))) << "made only when the screens are written";
    uint32_t written = 0;
    ASSERT_TRUE(write(realFileSystem(), folder, written, error)) << error;
    EXPECT_EQ(written, 3u);
    EXPECT_EQ(namesIn("shots"), (std::vector<std::string>{"001.png", "002.png", "003.png"}));
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(screenFileName(i));
        const std::vector<uint8_t> pixels = test::readPngPixels(path("shots/" + screenFileName(i)));
        ASSERT_EQ(pixels.size(), size_t(SCREEN_WIDTH) * SCREEN_HEIGHT * 3);
        EXPECT_EQ(pixels, shownPixels(image_, i));
    }

    // Again into the folder as it now is, with files of the user's in it:
    // the screens are replaced, everything else is left alone.
    test::writeFile(path("shots/001.png"), "an older screen");
    test::writeFile(path("shots/notes.txt"), "the user's");
    test::writeFile(path("shots/009.png"), "a screen of another image");
    ASSERT_TRUE(plan("shots/", folder, refusal, error)) << error;
    EXPECT_FALSE(folder.create);
    ASSERT_TRUE(write(realFileSystem(), folder, written, error)) << error;
    EXPECT_EQ(test::readPngPixels(path("shots/001.png")), shownPixels(image_, 0));
    EXPECT_EQ(namesIn("shots"), (std::vector<std::string>{"001.png", "002.png", "003.png",
                                                          "009.png", "notes.txt"}));
    for (const auto& [name, text] : {std::pair{"009.png", "a screen of another image"},
                                     std::pair{"notes.txt", "the user's"}}) {
        const std::vector<uint8_t> kept = test::readFile(path(std::string("shots/") + name));
        EXPECT_EQ(std::string(kept.begin(), kept.end()), text);
    }
}

TEST_F(ScreenFolderTest, NamesAreThreeDigitsFromOne) {
    EXPECT_EQ(screenFileName(0), "001.png");
    EXPECT_EQ(screenFileName(9), "010.png");
    EXPECT_EQ(screenFileName(998), "999.png");
}

TEST_F(ScreenFolderTest, FoldersThatWillNotDoAreRefusedBeforeAnyWork) {
    test::writeFile(path("file.txt"), "text");
    fs::create_directories(path("shots/002.png"));
    fs::create_directories(path("linked"));
    fs::create_hard_link(path("photo.jpg"), path("linked/003.png"));
    fs::create_directories(path("later"));
    test::writeFile(path("later/004.png"), "past the pictures");
    struct Case {
        std::string folder;
        bool planned;
        OutputRefusal refusal;
        std::string error;  // "@" stands for the scratch folder
        bool create;
    } cases[] = {
        {"file.txt", false, OutputRefusal::NotAFile, "@/file.txt: is not a folder", false},
        {"file.txt/", false, OutputRefusal::NotAFile, "@/file.txt/: is not a folder", false},
        {"nodir/shots", false, OutputRefusal::FolderMissing, "@/nodir: folder does not exist", false},
        {"file.txt/shots", false, OutputRefusal::FolderMissing, "@/file.txt: is not a folder", false},
        {"shots", false, OutputRefusal::NotAFile, "@/shots/002.png: is a folder", false},
        {"linked", false, OutputRefusal::IsAnInput,
         "@/linked/003.png: is the same file as the picture @/photo.jpg", false},
        {"later", true, OutputRefusal::None, "", false},
        {"fresh", true, OutputRefusal::None, "", true},
    };
    const test::FolderContents before = test::contentsOf(dir_.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        ScreenFolder folder;
        OutputRefusal refusal = OutputRefusal::None;
        std::string error;
        EXPECT_EQ(plan(c.folder, folder, refusal, error), c.planned);
        EXPECT_EQ(refusal, c.refusal);
        EXPECT_EQ(error, inScratch(c.error));
        if (c.planned) {
            EXPECT_EQ(folder.path, path(c.folder));
            EXPECT_EQ(folder.create, c.create);
        }
        EXPECT_EQ(test::contentsOf(dir_.path()), before);
    }
}

TEST_F(ScreenFolderTest, EveryFailureLeavesOnlyWholeScreens) {
    struct Case {
        FileOp op;
        const char* name;
        const char* reason;
        std::string error;  // "@" stands for the scratch folder; the size after "about " aside
        uint32_t written;
    } cases[] = {
        {FileOp::CreateFolder, "shots", "Permission denied",
         "@: cannot create files in this folder (Permission denied)", 0},
        {FileOp::CreateFolder, "shots", "No space left on device",
         "@: no space left on the disk for shots (needs about ", 0},
        {FileOp::CreateNew, "_tmp.002.png", "No space left on device",
         "@/shots: no space left on the disk for 002.png (needs about ", 1},
        {FileOp::CreateNew, "_tmp.002.png", "Permission denied",
         "@/shots: cannot create files in this folder (Permission denied)", 1},
        {FileOp::Write, "_tmp.002.png", "Input/output error",
         "@/shots/002.png: could not be written (Input/output error)", 1},
        {FileOp::CloseWrite, "_tmp.003.png", "No space left on device",
         "@/shots: no space left on the disk for 003.png (needs about ", 2},
        {FileOp::Examine, "002.png", "Input/output error",
         "@/shots/002.png: could not be examined (Input/output error)", 1},
        {FileOp::Rename, "001.png", "Input/output error",
         "@/shots/001.png: could not be written (Input/output error)", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": " + c.reason);
        fs::remove_all(path("shots"));
        ScreenFolder folder;
        OutputRefusal refusal = OutputRefusal::None;
        std::string error;
        ASSERT_TRUE(plan("shots", folder, refusal, error)) << error;
        FakeFileSystem faulty;
        faulty.fail({c.op, c.name, 0, c.reason});
        uint32_t written = 0;
        EXPECT_FALSE(write(faulty, folder, written, error));
        EXPECT_TRUE(faulty.faultFired());
        const std::string expected = inScratch(c.error);
        if (expected.ends_with("about ")) {
            EXPECT_EQ(error.rfind(expected, 0), 0u) << error;
        } else {
            EXPECT_EQ(error, expected);
        }
        EXPECT_EQ(written, c.written);
        std::vector<std::string> whole;
        for (uint32_t i = 0; i < c.written; ++i) {
            whole.push_back(screenFileName(i));
            EXPECT_EQ(test::readPngPixels(path("shots/" + screenFileName(i))), shownPixels(image_, i));
        }
        if (c.op == FileOp::CreateFolder) {
            EXPECT_FALSE(fs::exists(path("shots")));
        } else {
            EXPECT_EQ(namesIn("shots"), whole) << "a temporary or half-written file is left";
        }
    }
}

TEST_F(ScreenFolderTest, EachPictureIsAnnouncedAndAStopEndsBetweenThem) {
    ScreenFolder folder;
    OutputRefusal refusal = OutputRefusal::None;
    std::string error;
    ASSERT_TRUE(plan("shots", folder, refusal, error)) << error;
    std::vector<std::string> asked;
    const auto beforeEach = [&](uint32_t index, uint32_t count) {
        asked.push_back(std::to_string(index) + " of " + std::to_string(count));
        return index < 2;
    };
    uint32_t written = 0;
    EXPECT_FALSE(write(realFileSystem(), folder, written, error, {}, beforeEach));
    EXPECT_EQ(error, "");
    EXPECT_EQ(written, 2u);
    EXPECT_EQ(asked, (std::vector<std::string>{"0 of 3", "1 of 3", "2 of 3"}));
    EXPECT_EQ(namesIn("shots"), (std::vector<std::string>{"001.png", "002.png"}));
}

TEST_F(ScreenFolderTest, TheImageItselfIsNeverReplaced) {
    fs::create_directories(path("shots"));
    test::writeFile(path("shots/002.png"), image_);
    ScreenFolder folder{path("shots"), false};
    uint32_t written = 0;
    std::string error;
    EXPECT_FALSE(write(realFileSystem(), folder, written, error,
                       {{path("shots/002.png"), "cartridge image"}}));
    EXPECT_EQ(error, inScratch("@/shots/002.png") + ": is the same file as the cartridge image " +
                         path("shots/002.png"));
    EXPECT_EQ(written, 1u);
    EXPECT_EQ(test::readFile(path("shots/002.png")), image_);
    EXPECT_EQ(namesIn("shots"), (std::vector<std::string>{"001.png", "002.png"}));
}

}  // namespace
}  // namespace picarta
