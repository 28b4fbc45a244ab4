// The window's build under failing files: each fault shows its message,
// leaves the list and the window as they were, clears busy, writes no image
// and leaves no temporary file, and the build works again once the fault is
// mended.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listctrl.h>

#include "build_run.h"
#include "path_names.h"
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
namespace fs = std::filesystem;

uint32_t wordAt(const std::vector<uint8_t>& image, size_t at) {
    return uint32_t(image[at]) | uint32_t(image[at + 1]) << 8 | uint32_t(image[at + 2]) << 16 |
           uint32_t(image[at + 3]) << 24;
}

// Everything of the window a failed build must leave alone, as text, so that
// a difference prints readably.
struct WindowState {
    std::vector<std::string> rows;       // the list's entries with their settings
    std::vector<std::string> shownRows;  // the six cells of each row as the list view shows them
    int currentRow = -1;
    bool insertMode = false;
    std::vector<long> selectedItems;
    std::string addCaption;
    std::vector<std::string> panel;    // resize type, resampling, quality, gamma, rotate
    std::vector<std::string> summary;  // the six numbers
};

WindowState stateOf(CMainDlg* window) {
    WindowState state;
    const PictureList& list = window->pictureList();
    for (const PictureEntry& e : list.rows()) {
        const PictureSettings& s = e.settings;
        state.rows.push_back(e.path + " | " + e.sizeText + " | " + e.widthText + " | " + e.heightText +
                             " | " + e.formatLabel + " | " + e.status + " | " +
                             std::to_string(s.resizeType) + " " + std::to_string(s.resampleMethod) +
                             " " + std::to_string(s.jpegQuality) + " " + std::to_string(s.gammaStep) +
                             " " + std::to_string(s.rotate));
    }
    auto* view = test::control<wxListCtrl>(window, IDC_LIST);
    for (long item = 0; item < view->GetItemCount(); ++item) {
        std::string cells;
        for (int column = 0; column < 6; ++column)
            cells += view->GetItemText(item, column).utf8_string() + " | ";
        state.shownRows.push_back(cells);
    }
    for (long item = view->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); item != -1;
         item = view->GetNextItem(item, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        state.selectedItems.push_back(item);
    state.currentRow = list.currentRow();
    state.insertMode = list.insertMode();
    state.addCaption = test::control<wxButton>(window, IDC_ADD)->GetLabel().utf8_string();
    state.panel = {std::to_string(test::control<wxChoice>(window, IDC_RESIZE_TYPE)->GetSelection()),
                   std::to_string(test::control<wxChoice>(window, IDC_RESIZE_ALG)->GetSelection()),
                   test::text(window, IDC_QUALITY), test::text(window, IDC_GAMMA),
                   test::control<wxCheckBox>(window, IDC_ROTATE)->GetValue() ? "rotate" : "no rotate"};
    for (int id : {IDC_SOURCE_WIDTH, IDC_SOURCE_HEIGHT, IDC_SOURCE_BPP, IDC_DEST_WIDTH,
                   IDC_DEST_HEIGHT, IDC_DEST_BPP})
        state.summary.push_back(test::text(window, id));
    return state;
}

void expectSameState(const WindowState& after, const WindowState& before) {
    EXPECT_EQ(after.rows, before.rows);
    EXPECT_EQ(after.shownRows, before.shownRows);
    EXPECT_EQ(after.currentRow, before.currentRow);
    EXPECT_EQ(after.insertMode, before.insertMode);
    EXPECT_EQ(after.selectedItems, before.selectedItems);
    EXPECT_EQ(after.addCaption, before.addCaption);
    EXPECT_EQ(after.panel, before.panel);
    EXPECT_EQ(after.summary, before.summary);
}

struct BuildFaultTest;

// One fault: `cause` sets it up and says what the build is expected to
// report; `mend` puts things right again.
struct Fault {
    std::string outputPath;
    std::string message;
    // The status line's text while the message is shown: where the run stopped.
    std::optional<std::string> statusDuringMessage;
    std::optional<std::vector<uint8_t>> existingOutput;  // a file at outputPath that must survive
};

struct FaultCase {
    const char* name;
    std::function<std::optional<Fault>(BuildFaultTest&)> cause;  // nullopt: cannot be set up here
    std::function<void(BuildFaultTest&)> mend;
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

struct BuildFaultTest : ::testing::TestWithParam<FaultCase> {
    test::FakePrompts prompts;
    test::ScratchDir dir;
    std::optional<test::ReadOnlyFolder> readOnly;  // undone before the scratch folder goes
    CMainDlg* window = nullptr;
    std::vector<std::string> sources;
    std::vector<std::vector<uint8_t>> sourceBytes;
    std::vector<uint8_t> viewer;
    std::string viewerPath;

    void SetUp() override {
        window = new CMainDlg(nullptr);
        wxTheApp->SetTopWindow(window);
        window->Show();
        viewer = test::viewerStandIn(1000, 7);
        viewerPath = dir.file("program/main.bin");
        fs::create_directory(dir.path() / "program");
        test::writeFile(viewerPath, viewer);
        window->setViewerPath(viewerPath);
        fs::create_directory(dir.path() / "pictures");
        sources = {dir.file("pictures/ready.jpg"), dir.file("pictures/photo.jpg"),
                   dir.file("pictures/tall.png")};
        test::writeJpegFixture(sources[0], 240, 160, 80, 1);  // "OK!": copied unchanged
        test::writeJpegFixture(sources[1], 640, 480, 90, 2);
        test::writePngFixture(sources[2], 300, 500, 3);
        for (const std::string& path : sources) sourceBytes.push_back(test::readFile(path));
        prompts.openAnswers.push_back(sources);
        test::click(window, IDC_ADD);
        ASSERT_EQ(window->pictureList().rowCount(), 3);

        // The middle row current, with settings of its own, so that the list
        // is in no state a rebuild of it would give by chance.
        test::clickRow(window, 1);
        test::choose(window, IDC_RESIZE_TYPE, RESIZE_FIT);
        test::choose(window, IDC_RESIZE_ALG, RESAMPLE_BICUBIC);
        test::type(window, IDC_QUALITY, "60");
        test::type(window, IDC_GAMMA, "7");
        test::toggle(window, IDC_ROTATE);
        ASSERT_EQ(window->pictureList().currentRow(), 1);
        ASSERT_EQ(window->pictureList().row(1).settings,
                  (PictureSettings{RESIZE_FIT, RESAMPLE_BICUBIC, 60, 7, 1}));
        ASSERT_TRUE(window->pictureList().insertMode());
    }
    void TearDown() override {
        wxTheApp->SetTopWindow(nullptr);
        window->Destroy();
        wxTheApp->Yield(true);
        readOnly.reset();
    }

    std::vector<std::string> temporaryFilesIn(const std::string& folder) {
        std::vector<std::string> found;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(folder, error))
            if (entry.path().filename().string().rfind("_tmp", 0) == 0) found.push_back(entry.path().string());
        return found;
    }

    // The image through its table: the viewer, the zero fill, one stream per
    // row in row order.
    void expectImage(const std::string& path) {
        const std::vector<uint8_t> image = test::readFile(path);
        ASSERT_GT(image.size(), size_t(0x9000));
        EXPECT_TRUE(std::equal(viewer.begin(), viewer.end(), image.begin()));
        EXPECT_TRUE(std::all_of(image.begin() + std::ptrdiff_t(viewer.size()), image.begin() + 0x8000,
                                [](uint8_t b) { return b == 0; }));
        EXPECT_EQ(wordAt(image, 0x8000 + 4 * 1023), 3u);
        for (uint32_t i = 0; i < 3; ++i) {
            const size_t begin = 0x8000 + wordAt(image, 0x8000 + 4 * i);
            const size_t end = i < 2 ? 0x8000 + wordAt(image, 0x8000 + 4 * (i + 1)) : image.size();
            ASSERT_LT(begin, end);
            ASSERT_LE(end, image.size());
            const std::vector<uint8_t> stream(image.begin() + std::ptrdiff_t(begin),
                                              image.begin() + std::ptrdiff_t(end));
            if (i == 0) {
                EXPECT_EQ(stream, sourceBytes[0]) << "the OK! row is copied as it is";
            } else {
                Picture picture;
                ASSERT_TRUE(picture.LoadFromMemory(stream, FORMAT_JPEG)) << "stream " << i;
                EXPECT_LE(picture.GetWidth(), uint32_t(SCREEN_WIDTH));
                EXPECT_EQ(picture.GetHeight(), uint32_t(SCREEN_HEIGHT));
            }
        }
    }
};

std::optional<Fault> vanishedSource(BuildFaultTest& t, int row, const std::string& reason) {
    fs::remove(t.sources[size_t(row)]);
    return Fault{t.dir.file("show.gba"), t.sources[size_t(row)] + ": cannot be opened" + reason,
                 buildProgressText(row, 3, t.sources[size_t(row)]), std::nullopt};
}

const FaultCase FAULT_CASES[] = {
    {"CopiedSourceVanished",
     [](BuildFaultTest& t) { return vanishedSource(t, 0, " (No such file or directory)"); },
     [](BuildFaultTest& t) { test::writeFile(t.sources[0], t.sourceBytes[0]); }},
    // The last row, so that the streams of the rows before it are made first.
    {"ConvertedSourceVanished", [](BuildFaultTest& t) { return vanishedSource(t, 2, " (No such file or directory)"); },
     [](BuildFaultTest& t) { test::writeFile(t.sources[2], t.sourceBytes[2]); }},
    // Fails for root too: no file can be made inside a file.
    {"OutputFolderIsAFile",
     [](BuildFaultTest& t) -> std::optional<Fault> {
         test::writeFile(t.dir.file("roms"), std::string("not a folder"));
         return Fault{t.dir.file("roms/show.gba"), t.dir.file("roms") + ": is not a folder",
                      std::nullopt, std::nullopt};
     },
     [](BuildFaultTest& t) {
         fs::remove(t.dir.file("roms"));
         fs::create_directory(t.dir.file("roms"));
     }},
    // An earlier image in the folder must survive the failed build.
    {"ReadOnlyOutputFolder",
     [](BuildFaultTest& t) -> std::optional<Fault> {
         fs::create_directory(t.dir.file("roms"));
         const std::vector<uint8_t> earlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};
         test::writeFile(t.dir.file("roms/show.gba"), earlier);
         t.readOnly.emplace(t.dir.file("roms"));
         if (t.readOnly->refusal().empty()) return std::nullopt;
         std::printf("[          ] read-only through the %s\n", t.readOnly->how());
         return Fault{t.dir.file("roms/show.gba"),
                      t.dir.file("roms") + ": cannot create files in this folder (" +
                          t.readOnly->refusal() + ")",
                      std::nullopt, earlier};
     },
     [](BuildFaultTest& t) { t.readOnly.reset(); }},
    {"ViewerMissing",
     [](BuildFaultTest& t) -> std::optional<Fault> {
         fs::remove(t.viewerPath);
         return Fault{t.dir.file("show.gba"), t.viewerPath + " not found!", FINALIZING_STATUS,
                      std::nullopt};
     },
     [](BuildFaultTest& t) { test::writeFile(t.viewerPath, t.viewer); }},
    // Mended with a viewer of exactly 32 KiB, which leaves no zero fill.
    {"ViewerOver32KiB",
     [](BuildFaultTest& t) -> std::optional<Fault> {
         test::writeFile(t.viewerPath, std::vector<uint8_t>(0x8001, 0x5A));
         return Fault{t.dir.file("show.gba"),
                      t.viewerPath + ": is 32769 bytes long; the viewer program must fit in 32768 bytes",
                      FINALIZING_STATUS, std::nullopt};
     },
     [](BuildFaultTest& t) {
         t.viewer = test::viewerStandIn(0x8000, 0xA5);
         test::writeFile(t.viewerPath, t.viewer);
     }},
};

TEST_P(BuildFaultTest, ShowsItsMessageLeavesTheListAndTheNextBuildWorks) {
    const FaultCase& c = GetParam();
    const WindowState before = stateOf(window);
    const std::optional<Fault> fault = c.cause(*this);
#ifdef _WIN32
    // Only an access list that denies adding files would do, which Wine
    // does not enforce.
    if (!fault) GTEST_SKIP() << "a Windows folder's read-only attribute does not refuse new files";
#endif
    if (!fault) GTEST_SKIP() << "no folder can be made read-only here: " << dir.path() << " takes new files";

    prompts.saveAnswers.push_back(fault->outputPath);
    std::string statusDuringMessage;
    prompts.onMessage = [&](const std::string&) { statusDuringMessage = window->statusText(); };
    test::click(window, IDC_BUILD);
    prompts.onMessage = nullptr;
    EXPECT_EQ(prompts.messages, std::vector<std::string>{fault->message});
    EXPECT_FALSE(window->busy());
    expectSameState(stateOf(window), before);
    if (fault->statusDuringMessage) {
        EXPECT_EQ(statusDuringMessage, *fault->statusDuringMessage);
    }
    // Once the message is dismissed the window is ready again, and says so.
    EXPECT_EQ(window->statusText(), readyStatusText(3));
    EXPECT_EQ(test::text(window, IDC_STATUS), readyStatusText(3));
    if (fault->existingOutput) {
        EXPECT_EQ(test::readFile(fault->outputPath), *fault->existingOutput);
    } else {
        EXPECT_FALSE(fs::exists(fault->outputPath));
    }
    const std::string folder = folderOf(fault->outputPath);
    EXPECT_EQ(temporaryFilesIn(folder), std::vector<std::string>{});

    c.mend(*this);
    prompts.messages.clear();
    prompts.saveAnswers.push_back(fault->outputPath);
    test::click(window, IDC_BUILD);
    EXPECT_EQ(prompts.messages, std::vector<std::string>{BUILD_SUCCESS_MESSAGE});
    EXPECT_FALSE(window->busy());
    expectImage(fault->outputPath);
    EXPECT_EQ(temporaryFilesIn(folder), std::vector<std::string>{});
    EXPECT_EQ(window->statusText(), readyStatusText(3));
    expectSameState(stateOf(window), before);
}

INSTANTIATE_TEST_SUITE_P(Faults, BuildFaultTest, ::testing::ValuesIn(FAULT_CASES),
                         [](const ::testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

}  // namespace
}  // namespace picarta::ui
