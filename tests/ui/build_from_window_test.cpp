/*
 * Presses the main window's Build button with scripted answers to its dialogs, on real files in a
 * scratch folder, and reads the written image back byte by byte. The fixture puts three pictures
 * in the list and a viewer program on disk. Answers have to be queued in the prompts before the
 * click that uses them, since the build has finished by the time the click returns. The image
 * check goes through the table at 0x8000 to find the streams. One last test needs no window and
 * works out the 32 MiB limit from stream lengths alone.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include <wx/app.h>
#include <wx/listctrl.h>
#include <wx/timer.h>

#include "build_report.h"
#include "build_run.h"
#include "dialog_templates.h"
#include "gui_test_support.h"
#include "main_dlg.h"
#include "picture.h"
#include "picture_fixtures.h"
#include "picture_list_view.h"
#include "test_support.h"

namespace picarta::ui {
namespace {

using namespace res;

// Little-endian: the bytes 00 10 00 00 read as 0x1000. There is no bounds check, so the caller
// must know that four bytes exist at `at`. The casts come before the shifts because a byte of 0x80
// or more shifted by 24 would not fit a signed int.
uint32_t wordAt(const std::vector<uint8_t>& image, size_t at) {
    return uint32_t(image[at]) | uint32_t(image[at + 1]) << 8 | uint32_t(image[at + 2]) << 16 |
           uint32_t(image[at + 3]) << 24;
}

// The scratch folder is a member, so it is removed only after TearDown has disposed of the window
// that uses its files.
struct BuildFromWindowTest : ::testing::Test {
    test::FakePrompts prompts;
    test::ScratchDir dir;
    CMainDlg* window = nullptr;
    std::vector<std::string> sources;
    std::vector<uint8_t> viewer;

    void SetUp() override {
        window = new CMainDlg(nullptr);
        wxTheApp->SetTopWindow(window);
        window->Show();
        viewer = test::viewerStandIn(1000, 7);
        test::writeFile(dir.file("main.bin"), viewer);
        window->setViewerPath(dir.file("main.bin"));
        std::filesystem::create_directory(dir.path() / "pictures");
        sources = {dir.file("pictures/ready.jpg"), dir.file("pictures/photo.jpg"),
                   dir.file("pictures/tall.png")};
        test::writeJpegFixture(sources[0], 240, 160, 80, 1);  // "OK!": copied unchanged
        test::writeJpegFixture(sources[1], 640, 480, 90, 2);
        test::writePngFixture(sources[2], 300, 500, 3);
        prompts.openAnswers.push_back(sources);
        test::click(window, IDC_ADD);
        // A failed assertion here skips the test body, so the tests can count on three rows;
        // TearDown still runs.
        ASSERT_EQ(window->pictureList().rowCount(), 3);
    }
    void TearDown() override {
        wxTheApp->SetTopWindow(nullptr);
        // Destroying a top-level window only schedules its deletion, so the Yield after it lets
        // pending events run before the next test makes its own window.
        window->Destroy();
        wxTheApp->Yield(true);
    }

    // Checks the image through its table: the viewer, the zero fill, one
    // stream per row in row order.
    void expectImage(const std::string& path) {
        const std::vector<uint8_t> image = test::readFile(path);
        // The table ends at 0x8000 + 4 * 1024 = 0x9000, so a longer image has the whole table and
        // at least one stream byte. The reads below depend on this.
        ASSERT_GT(image.size(), size_t(0x9000));
        EXPECT_TRUE(std::equal(viewer.begin(), viewer.end(), image.begin()));
        // With the 1000-byte viewer, this covers the 31768 bytes from 1000 up to the table.
        EXPECT_TRUE(std::all_of(image.begin() + viewer.size(), image.begin() + 0x8000,
                                [](uint8_t b) { return b == 0; }));
        EXPECT_EQ(wordAt(image, 0x8000 + 4 * 1023), 3u);
        // Offsets count from the table's start, not the file's: 0x1000 is the first byte after the
        // 4096-byte table, at 0x9000 in the file.
        ASSERT_EQ(wordAt(image, 0x8000), 0x1000u);
        for (uint32_t i = 0; i < 3; ++i) {
            const size_t begin = 0x8000 + wordAt(image, 0x8000 + 4 * i);
            // The table holds no lengths. A stream ends where the next one begins, and the last
            // one ends with the image.
            const size_t end = i < 2 ? 0x8000 + wordAt(image, 0x8000 + 4 * (i + 1)) : image.size();
            // The offsets come from the image under test, so they are checked before they are used
            // to form iterators.
            ASSERT_LT(begin, end);
            ASSERT_LE(end, image.size());
            const std::vector<uint8_t> stream(image.begin() + begin, image.begin() + end);
            if (i == 0) {
                EXPECT_EQ(stream, test::readFile(sources[0])) << "the OK! row is copied as it is";
            } else {
                Picture picture;
                ASSERT_TRUE(picture.LoadFromMemory(stream, FORMAT_JPEG)) << "stream " << i;
                EXPECT_EQ(picture.GetWidth(), 240u);
                EXPECT_EQ(picture.GetHeight(), 160u);
            }
        }
        for (int i = 0; i < 3; ++i)
            EXPECT_FALSE(std::filesystem::exists(dir.path() / ("_tmp." + std::to_string(i))));
    }
};

TEST_F(BuildFromWindowTest, BuildsTheImageEndToEnd) {
    // The name is given without an extension, and the image is expected at show.gba.
    prompts.saveAnswers.push_back(dir.file("show"));
    test::click(window, IDC_BUILD);
    EXPECT_EQ(prompts.filters.back(), SAVE_FILTER);
    EXPECT_EQ(prompts.messages, std::vector<std::string>{"GBA rom successfully created!"});
    EXPECT_TRUE(prompts.questions.empty());
    expectImage(dir.file("show.gba"));
    EXPECT_EQ(test::text(window, IDC_STATUS), readyStatusText(3));
    EXPECT_FALSE(window->busy());
}

TEST_F(BuildFromWindowTest, AnAppendedNameThatExistsIsAskedAboutAgain) {
    const std::string existing = dir.file("show.gba");
    struct Case {
        bool replace;
        bool written;
    };
    for (const Case c : {Case{false, false}, Case{true, true}}) {
        SCOPED_TRACE(c.replace ? "replace" : "keep");
        // Written anew for each round, so that both start from the same existing file.
        test::writeFile(existing, std::string("keep me"));
        prompts.messages.clear();
        prompts.questions.clear();
        prompts.saveAnswers.push_back(dir.file("show"));
        prompts.yesNoAnswers.push_back(c.replace);
        test::click(window, IDC_BUILD);
        ASSERT_EQ(prompts.questions.size(), 1u);
        EXPECT_NE(prompts.questions[0].find(existing), std::string::npos);
        if (c.written) {
            expectImage(existing);
            EXPECT_EQ(prompts.messages, std::vector<std::string>{"GBA rom successfully created!"});
        } else {
            EXPECT_EQ(test::readFile(existing), std::vector<uint8_t>({'k', 'e', 'e', 'p', ' ', 'm', 'e'}));
            EXPECT_TRUE(prompts.messages.empty());
        }
        EXPECT_FALSE(window->busy());
    }
    // A name ending in .gba was asked about by the dialog itself.
    prompts.questions.clear();
    // The file is still there from the round that replaced it, so a missing question cannot be put
    // down to a free name.
    prompts.saveAnswers.push_back(existing);
    test::click(window, IDC_BUILD);
    EXPECT_TRUE(prompts.questions.empty());
}

TEST_F(BuildFromWindowTest, CancelledSaveDialogChangesNothingAndTheNextBuildWorks) {
    const std::string before = test::text(window, IDC_STATUS);
    test::click(window, IDC_BUILD);  // no answer queued: Cancel
    EXPECT_EQ(test::text(window, IDC_STATUS), before);
    EXPECT_FALSE(window->busy());
    EXPECT_TRUE(prompts.messages.empty());
    // The iterator does not descend into the pictures' folder, so a leftover temporary file or
    // image here would raise the count.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              2);  // main.bin and the pictures' folder
    prompts.saveAnswers.push_back(dir.file("again.gba"));
    test::click(window, IDC_BUILD);
    expectImage(dir.file("again.gba"));
}

TEST_F(BuildFromWindowTest, AMissingViewerIsReportedAndNothingIsWritten) {
    window->setViewerPath(dir.file("gone/main.bin"));
    prompts.saveAnswers.push_back(dir.file("show.gba"));
    test::click(window, IDC_BUILD);
    EXPECT_EQ(prompts.messages, std::vector<std::string>{dir.file("gone/main.bin") + " not found!"});
    EXPECT_FALSE(std::filesystem::exists(dir.file("show.gba")));
    EXPECT_FALSE(window->busy());
}

TEST_F(BuildFromWindowTest, DuringTheBuildListEditsWaitAndARowClickStillPreviews) {
    struct Seen {
        bool ran = false;
        std::string status;
        std::string previewWidth;
    } seen;
    // Runs at every round of pending events the build runs; the first round
    // comes before the first progress text.
    std::optional<test::IdleProbe> inside;
    // Held in an optional so that the probe can be removed as soon as the build returns, before
    // the results are checked.
    inside.emplace(window, [&] {
        if (seen.ran || !window->busy()) return;
        if (window->statusText().rfind("Building GBA Rom [", 0) != 0) return;
        // Set before the clicks, so that a round of events started by one of them does not enter
        // this block again.
        seen.ran = true;
        seen.status = window->statusText();
        // None of these may take effect while busy. An Add that got through would record a second
        // open filter, Clear, Remove or the drop would change the row count, and a move of the
        // first row would put another stream in its place.
        for (int id : {IDC_CLEAR, IDC_REMOVE, IDC_UP, IDC_DOWN, IDC_ADD, IDC_BUILD}) test::click(window, id);
        window->dropFiles({sources[0]});
        auto* listView = test::control<wxListCtrl>(window, IDC_LIST);
        listView->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        wxCommandEvent click(EVT_PICTURE_LIST_CLICK, IDC_LIST);
        click.SetInt(1);
        // ProcessEvent handles the click before it returns, so the preview's width can be read
        // straight away.
        window->GetEventHandler()->ProcessEvent(click);
        seen.previewWidth = test::text(window, IDC_SOURCE_WIDTH);
    });
    prompts.saveAnswers.push_back(dir.file("show.gba"));
    test::click(window, IDC_BUILD);
    inside.reset();
    ASSERT_TRUE(seen.ran) << "no event ran during the build";
    EXPECT_EQ(seen.status.rfind("Building GBA Rom [", 0), 0u) << seen.status;
    // Row 1 is the 640 x 480 photo.
    EXPECT_EQ(seen.previewWidth, "640");
    // The setup's open dialog and the build's own save dialog, nothing else.
    EXPECT_EQ(prompts.filters, (std::vector<std::string>{OPEN_FILTER, SAVE_FILTER}));
    EXPECT_EQ(window->pictureList().rowCount(), 3);
    expectImage(dir.file("show.gba"));
}

// No recorded filter means that not even the save dialog was opened. The fixture is not used
// because it fills the list.
TEST(BuildFromWindow, AnEmptyListBuildsNothing) {
    test::FakePrompts prompts;
    auto* window = new CMainDlg(nullptr);
    test::click(window, IDC_BUILD);
    EXPECT_TRUE(prompts.filters.empty());
    window->Destroy();
}

TEST(CartridgeSize, PicturesEndingPast32MiBAreNamedFromTheFirst) {
    const uint64_t MiB = 1024 * 1024;
    struct Case {
        std::vector<uint64_t> lengths;
        // Counted from 0; -1 when all the pictures fit.
        int firstLost;
    };
    // The streams begin at 0x9000 in the file.
    const Case cases[] = {
        {{1000, 2000}, -1},
        {{32 * MiB - 0x9000}, -1},         // ends exactly at 32 MiB
        {{32 * MiB - 0x9000 + 1}, 0},      // one byte past
        {{10 * MiB, 10 * MiB, 10 * MiB, 10 * MiB}, 3},
        {{10 * MiB, 30 * MiB, 10}, 1},
    };
    for (const Case& c : cases) {
        PictureTable table;
        std::string error;
        // Only lengths are passed, so sizes of many MiB need no data. Four streams of 10 MiB end
        // near 10, 20, 30 and 40 MiB, so index 3 is the first past the limit. In the last case
        // index 1 already ends past it, and the 10-byte stream after it does not change the
        // answer.
        for (uint64_t length : c.lengths) ASSERT_TRUE(table.addStream(length, error)) << error;
        EXPECT_EQ(firstPictureBeyondCartridge(table), c.firstLost) << c.lengths.size() << " streams";
    }
    // The index counts from 0 and the message from 1, so 3 becomes picture 4.
    EXPECT_EQ(cartridgeTooLargeMessage(3),
              "The image is larger than 32 MiB. The handheld cannot show the pictures from picture 4 on.");
}

}  // namespace
}  // namespace picarta::ui
