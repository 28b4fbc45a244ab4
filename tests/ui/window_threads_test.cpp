// The window's build and batch adds with worker threads: what the user sees
// and what is written must be what one thread gives.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/listctrl.h>
#ifdef __WXMSW__
#include <wx/msw/wrapwin.h>
#include <tlhelp32.h>
#endif

#include "build_run.h"
#include "dialog_templates.h"
#include "gui_test_support.h"
#include "main_dlg.h"
#include "picture_fixtures.h"
#include "picture_list_view.h"
#include "test_support.h"

namespace picarta::ui {
namespace {

using namespace res;

constexpr unsigned WORKERS = 4;

// The threads of this process, from the kernel's own count.
int threadCount() {
#ifdef __WXMSW__
    // A thread snapshot covers the whole system whatever process id is passed, so the loop below
    // has to pick out this process's threads by their owner.
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return -1;
    int count = 0;
    THREADENTRY32 entry{};
    // Thread32First fails unless the size is filled in beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Thread32First(snapshot, &entry); more; more = ::Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == ::GetCurrentProcessId()) ++count;
    ::CloseHandle(snapshot);
    return count;
#else
    // The line reads "Threads:", a tab and the number; substr(8) drops the label and stoi skips
    // the tab. Without such a line the result is -1, as for a failed snapshot.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
    return -1;
#endif
}

using test::clickRow;

// Runs `step` at every round of pending events the window runs while it is
// busy.
class WhileBusy {
public:
    // The window is kept as a bare pointer and the steps capture locals of the test by reference,
    // so a WhileBusy has to go before either does. busy() is asked anew at each round, which keeps
    // the step from running before or after a build or add.
    WhileBusy(CMainDlg* window, std::function<void()> step)
        : probe_(window, [window, step] {
              if (window->busy()) step();
          }) {}

private:
    test::IdleProbe probe_;
};

// Holds what the tests share: scripted answers to the prompts, a scratch directory with a viewer
// file and six pictures, and the windows opened so far. Answers are queued before the click that
// uses them, because the click returns only when the whole add or build is over.
struct WindowThreadsTest : ::testing::Test {
    test::FakePrompts prompts;
    test::ScratchDir dir;
    std::vector<CMainDlg*> windows;
    std::vector<std::string> sources;

    void SetUp() override {
        test::writeFile(dir.file("main.bin"), test::viewerStandIn(700, 5));
        std::filesystem::create_directory(dir.path() / "pictures");
        sources = {dir.file("pictures/ready.jpg"), dir.file("pictures/photo.jpg"),
                   dir.file("pictures/tall.png"),  dir.file("pictures/wide.jpg"),
                   dir.file("pictures/small.png"), dir.file("pictures/square.jpg")};
        test::writeJpegFixture(sources[0], 240, 160, 80, 1);  // "OK!": copied unchanged
        test::writeJpegFixture(sources[1], 640, 480, 90, 2);
        test::writePngFixture(sources[2], 300, 500, 3);
        test::writeJpegFixture(sources[3], 800, 300, 85, 4);
        test::writePngFixture(sources[4], 100, 60, 5);
        test::writeJpegFixture(sources[5], 400, 400, 70, 6);
    }
    // Destroying a top-level window only schedules its deletion, so a round of events follows to
    // let the toolkit finish it. This happens while prompts and dir still exist, as the fixture's
    // members go only after TearDown.
    void TearDown() override {
        wxTheApp->SetTopWindow(nullptr);
        for (CMainDlg* window : windows) window->Destroy();
        wxTheApp->Yield(true);
    }

    // The fixture keeps the pointer and destroys the window in TearDown, so tests never delete it.
    // One job gives the reference result that WORKERS jobs are measured against.
    CMainDlg* newWindow(unsigned jobs) {
        auto* window = new CMainDlg(nullptr);
        windows.push_back(window);
        wxTheApp->SetTopWindow(window);
        window->Show();
        window->setViewerPath(dir.file("main.bin"));
        window->setJobs(jobs);
        return window;
    }
    // A window listing `sources` `times` over, added through its open dialog.
    CMainDlg* listedWindow(unsigned jobs, int times = 1) {
        // A file listed several times gets a row each time: with times at 4, the six sources make
        // 24 rows, and sources[2] stands at rows 2, 8, 14 and 20.
        CMainDlg* window = newWindow(jobs);
        std::vector<std::string> files;
        for (int i = 0; i < times; ++i) files.insert(files.end(), sources.begin(), sources.end());
        prompts.openAnswers.push_back(files);
        test::click(window, IDC_ADD);
        EXPECT_EQ(window->pictureList().rowCount(), int(files.size()));
        return window;
    }
    // Builds `name` from `window`; the image's bytes (empty when none).
    std::vector<uint8_t> build(CMainDlg* window, const std::string& name) {
        // The name must be new within the test, since an image left by an earlier build under the
        // same name would be read back as the result of this one.
        prompts.saveAnswers.push_back(dir.file(name));
        test::click(window, IDC_BUILD);
        EXPECT_FALSE(window->busy());
        const std::string path = dir.file(name);
        return std::filesystem::exists(path) ? test::readFile(path) : std::vector<uint8_t>();
    }
    // Looks only at the top of the scratch directory, where the images are written, and not into
    // pictures. rfind with position 0 tests for a leading "_tmp".
    void expectNoTemporaryFiles() {
        for (const auto& file : std::filesystem::directory_iterator(dir.path()))
            EXPECT_EQ(file.path().filename().string().rfind("_tmp", 0), std::string::npos)
                << file.path();
    }
};

// The settings panel applied to every row: resize type, method, quality,
// gamma and a click on "Rotate".
struct PanelSettings {
    const char* name;
    int resizeType;
    int method;
    const char* quality;
    const char* gamma;
    // A click flips the box and does not set it, so two windows end up alike only if their rows
    // started alike.
    bool toggleRotate;
};

void applyToEveryRow(CMainDlg* window, const PanelSettings& settings) {
    for (int row = 0; row < window->pictureList().rowCount(); ++row) {
        // The panel edits the selected row, so the row has to be clicked before its controls are
        // touched.
        clickRow(window, row);
        test::choose(window, IDC_RESIZE_TYPE, settings.resizeType);
        test::choose(window, IDC_RESIZE_ALG, settings.method);
        test::type(window, IDC_QUALITY, settings.quality);
        test::type(window, IDC_GAMMA, settings.gamma);
        if (settings.toggleRotate) test::toggle(window, IDC_ROTATE);
    }
}

TEST_F(WindowThreadsTest, ImagesAreByteForByteThoseOfOneThread) {
    const PanelSettings cases[] = {
        {"factory", RESIZE_FILL_CROP, RESAMPLE_BILINEAR, "85", "0", false},
        {"fit bicubic", RESIZE_FIT, RESAMPLE_BICUBIC, "50", "8", false},
        {"exact point turned", RESIZE_EXACT, RESAMPLE_POINT, "99", "15", true},
    };
    for (const PanelSettings& c : cases) {
        SCOPED_TRACE(c.name);
        CMainDlg* single = listedWindow(1);
        CMainDlg* parallel = listedWindow(WORKERS);
        applyToEveryRow(single, c);
        applyToEveryRow(parallel, c);
        // With equal rows on both sides, a difference between the images can only come from the
        // building itself.
        ASSERT_EQ(single->pictureList().rows(), parallel->pictureList().rows());
        prompts.messages.clear();
        const std::vector<uint8_t> expected = build(single, std::string(c.name) + "-1.gba");
        const std::vector<uint8_t> image = build(parallel, std::string(c.name) + "-4.gba");
        EXPECT_EQ(prompts.messages, std::vector<std::string>(2, BUILD_SUCCESS_MESSAGE));
        // Two builds that wrote nothing would also compare equal, so the size is checked first.
        ASSERT_GT(expected.size(), size_t(0x9000));
        // Compared inside EXPECT_TRUE so that a failure prints the short message and not the bytes
        // of both images.
        EXPECT_TRUE(image == expected) << "the image differs from the one thread's";
        expectNoTemporaryFiles();
    }
}

TEST_F(WindowThreadsTest, ASettingChangedDuringTheBuildAppliesToARowNotReached) {
    // At the events of row 1 (the status still names row 0), after the
    // workers have had time to convert rows 1 to 4 by the settings they had,
    // rows 3 (converted ahead) and 5 (not started yet) are changed.
    CMainDlg* window = listedWindow(WORKERS);
    const std::vector<uint8_t> before = build(window, "before.gba");
    bool changed = false;
    {
        WhileBusy inside(window, [&] {
            // The change is made once. The probe is still alive during the later single-threaded
            // build, and this keeps it from touching the rows again.
            if (changed) return;
            if (window->statusText() != buildProgressText(0, 6, sources[0])) return;
            // Blocks the window's thread only; the workers go on converting meanwhile. With a
            // shorter wait row 3 might not be converted yet, and the test would pass without
            // trying the case it is for.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            changed = true;
            clickRow(window, 3);
            test::choose(window, IDC_RESIZE_TYPE, RESIZE_FIT);
            test::type(window, IDC_GAMMA, "12");
            clickRow(window, 5);
            test::type(window, IDC_QUALITY, "20");
        });
        const std::vector<uint8_t> during = build(window, "during.gba");
        ASSERT_TRUE(changed) << "no events ran at the second row";
        // The same rows with the new settings from the start, one thread.
        window->setJobs(1);
        const std::vector<uint8_t> after = build(window, "after.gba");
        ASSERT_GT(after.size(), size_t(0x9000));
        EXPECT_TRUE(during == after) << "a row converted ahead kept its old settings";
        // Guards the comparison above: if the new settings gave the same bytes as the old, a row
        // that kept its old settings would go unnoticed.
        EXPECT_FALSE(before == after) << "the change made no difference to the image";
    }
    EXPECT_EQ(window->pictureList().row(3).settings.resizeType, RESIZE_FIT);
    EXPECT_EQ(window->pictureList().row(5).settings.jpegQuality, 20u);
}

TEST_F(WindowThreadsTest, ProgressTextsComeInRowOrder) {
    CMainDlg* window = listedWindow(WORKERS);
    std::vector<std::string> expected;
    for (int row = 0; row < 6; ++row) expected.push_back(buildProgressText(row, 6, sources[size_t(row)]));
    std::vector<std::string> seen;
    // Several rounds of events may show the same text, so repeats in a row are kept once. Texts of
    // other kinds are passed over.
    WhileBusy inside(window, [&] {
        const std::string& text = window->statusText();
        if (text.rfind("Building GBA Rom [", 0) != 0) return;
        if (seen.empty() || seen.back() != text) seen.push_back(text);
    });
    build(window, "show.gba");
    ASSERT_GE(seen.size(), 2u) << "too few rounds of events to see the order";
    // The texts seen need only be a subsequence of the expected ones, because a row may pass
    // without a round of events. Rows 0, 2, 5 are accepted; with 0, 3, 1 the search for 1 starts
    // at 3, runs to the end and fails.
    size_t next = 0;
    for (const std::string& text : seen) {
        while (next < expected.size() && expected[next] != text) ++next;
        ASSERT_LT(next, expected.size()) << "out of order or unknown: " << text;
    }
    EXPECT_EQ(seen.front(), expected[0]);
}

TEST_F(WindowThreadsTest, NoWorkerOutlivesABuildWhateverItsEnd) {
    CMainDlg* window = listedWindow(WORKERS);
    build(window, "warm-up.gba");  // the toolkit's own threads start by now
    const int baseline = threadCount();
    // threadCount gives -1 when it cannot read the number, and the later comparisons would then
    // hold without meaning anything.
    ASSERT_GT(baseline, 0);

    // A finished build: workers ran during it.
    int most = 0;
    {
        // The peak over all rounds is kept, as a single round might fall when no worker is
        // running.
        WhileBusy inside(window, [&] { most = std::max(most, threadCount()); });
        EXPECT_FALSE(build(window, "show.gba").empty());
    }
    EXPECT_GT(most, baseline) << "no worker ran";
    EXPECT_EQ(threadCount(), baseline);

    // Cancelled save dialog.
    test::click(window, IDC_BUILD);
    EXPECT_EQ(threadCount(), baseline);

    // A missing viewer: the failure comes after the first pass.
    window->setViewerPath(dir.file("gone/main.bin"));
    int atMessage = -1;
    // Counts at the moment the message comes up, while the click is still running. A count taken
    // after the click could not tell workers that ended before the message from ones that ended
    // after it.
    prompts.onMessage = [&](const std::string&) { atMessage = threadCount(); };
    prompts.messages.clear();
    EXPECT_TRUE(build(window, "noviewer.gba").empty());
    EXPECT_EQ(prompts.messages, std::vector<std::string>{dir.file("gone/main.bin") + " not found!"});
    EXPECT_EQ(atMessage, baseline) << "workers still ran while the message was up";
    EXPECT_EQ(threadCount(), baseline);
    expectNoTemporaryFiles();
}

TEST_F(WindowThreadsTest, ARowWhoseFileFailsStopsTheBuildAsWithOneThread) {
    // Row 2's file is damaged after it was listed: the run stops there with
    // the same message, while the workers wait to go on with the many rows
    // after it.
    CMainDlg* single = listedWindow(1, 4);
    CMainDlg* parallel = listedWindow(WORKERS, 4);
    // Lets the toolkit start its own threads before the baseline is taken, and has to come before
    // the file is damaged, as it needs all rows to convert.
    build(parallel, "warm-up.gba");
    test::writeFile(sources[2], std::string("no longer a picture"));
    const int baseline = threadCount();
    std::vector<int> atMessage;
    prompts.onMessage = [&](const std::string&) { atMessage.push_back(threadCount()); };
    prompts.messages.clear();
    EXPECT_TRUE(build(single, "single.gba").empty());
    EXPECT_TRUE(build(parallel, "parallel.gba").empty());
    ASSERT_EQ(prompts.messages.size(), 2u);
    EXPECT_NE(prompts.messages[0].find(sources[2]), std::string::npos) << prompts.messages[0];
    // The first message is from the single-threaded build and is checked to name the damaged file;
    // the other only has to equal it.
    EXPECT_EQ(prompts.messages[1], prompts.messages[0]);
    EXPECT_EQ(atMessage, std::vector<int>(2, baseline)) << "workers still ran at the message";
    EXPECT_EQ(threadCount(), baseline);
    expectNoTemporaryFiles();
}

// The rows of a window as "path" per row, for readable failures.
std::vector<std::string> listedPaths(CMainDlg* window) {
    std::vector<std::string> paths;
    for (const PictureEntry& entry : window->pictureList().rows()) paths.push_back(entry.path);
    return paths;
}

TEST_F(WindowThreadsTest, BatchAddsGiveTheRowsOfOneThread) {
    // Pictures, a text file named like a picture and a missing file.
    const std::string notes = dir.file("pictures/notes.jpg");
    test::writeFile(notes, std::string("not a picture"));
    std::vector<std::string> files = sources;
    // The second position counts the file already inserted, so the order is sources 0 and 1,
    // notes, source 2, missing, then sources 3 to 5. The refused files thus sit between good ones,
    // where a mix-up of results would shift the rows.
    files.insert(files.begin() + 2, notes);
    files.insert(files.begin() + 4, dir.file("pictures/missing.png"));
    enum class Route { Dialog, Drop };
    for (Route route : {Route::Dialog, Route::Drop}) {
        SCOPED_TRACE(route == Route::Dialog ? "dialog" : "drop");
        CMainDlg* single = newWindow(1);
        CMainDlg* parallel = newWindow(WORKERS);
        for (CMainDlg* window : {single, parallel}) {
            if (route == Route::Dialog) {
                prompts.openAnswers.push_back(files);
                test::click(window, IDC_ADD);
            } else {
                window->dropFiles(files);
            }
            EXPECT_FALSE(window->busy());
        }
        EXPECT_EQ(listedPaths(parallel), sources);
        EXPECT_EQ(parallel->pictureList().rows(), single->pictureList().rows());
        // Eight files go in and six rows come out, so row 5 is the last picture added.
        EXPECT_EQ(parallel->pictureList().currentRow(), 5);
        EXPECT_FALSE(parallel->pictureList().insertMode());
        EXPECT_EQ(parallel->statusText(), single->statusText());
    }
}

TEST_F(WindowThreadsTest, ARowClickedDuringAnInsertingBatchMovesTheFollowingPictures) {
    // A, B, C listed, B clicked: insert mode. Of the five added pictures,
    // those before the click go after B, those from the click on after A.
    const std::vector<std::string> first(sources.begin(), sources.begin() + 3);
    std::vector<std::string> added;
    for (int i = 0; i < 5; ++i) {
        added.push_back(dir.file("pictures/added" + std::to_string(i) + ".jpg"));
        // Each picture gets its own width, 320 to 384 in steps of 16, and its own last argument,
        // so that no two are written with the same values.
        test::writeJpegFixture(added.back(), 320 + 16 * i, 200, 90, 10 + i);
    }
    for (unsigned jobs : {1u, WORKERS}) {
        SCOPED_TRACE(jobs);
        CMainDlg* window = newWindow(jobs);
        prompts.openAnswers.push_back(first);
        test::click(window, IDC_ADD);
        clickRow(window, 1);
        ASSERT_TRUE(window->pictureList().insertMode());
        int clickedAt = -1;
        {
            WhileBusy inside(window, [&] {
                if (clickedAt >= 0) return;
                // Starts at 1 because a click at the first file would leave nothing to go after B,
                // and the split would not be seen. Only the first match clicks; clickedAt then
                // stops later rounds.
                for (int i = 1; i < 5; ++i) {
                    if (window->statusText() != "Processing file: " + added[size_t(i)]) continue;
                    clickedAt = i;
                    clickRow(window, 0);
                    return;
                }
            });
            prompts.openAnswers.push_back(added);
            test::click(window, IDC_ADD);
        }
        ASSERT_GE(clickedAt, 1) << "no events ran at a file after the first";
        // With the click at file 2 the rows are A, added 2, 3, 4, B, added 0, 1, C. The position
        // is taken from the run and not fixed, since which file first gets a round of events
        // depends on timing.
        std::vector<std::string> expected{first[0]};
        expected.insert(expected.end(), added.begin() + clickedAt, added.end());
        expected.push_back(first[1]);
        expected.insert(expected.end(), added.begin(), added.begin() + clickedAt);
        expected.push_back(first[2]);
        EXPECT_EQ(listedPaths(window), expected) << "clicked at file " << clickedAt;
        // Three listed and five added pictures make eight rows. The selection ends on the last of
        // them, which is C and not the picture added last.
        EXPECT_EQ(window->pictureList().currentRow(), 7);
        EXPECT_FALSE(window->pictureList().insertMode());
    }
}

}  // namespace
}  // namespace picarta::ui
