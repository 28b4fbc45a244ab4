// What the screen shows while a long operation runs and rows are clicked in
// it: taken from the display by a thread of its own, every 100 ms.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/listctrl.h>

#include "dialog_templates.h"
#include "gui_test_support.h"
#include "picture_fixtures.h"

namespace picarta::ui {
namespace {

using namespace res;
using Clock = std::chrono::steady_clock;

using PaintingTest = test::MainWindowFixture;

// A long operation of the window, started with its rows listed.
struct LongOperation {
    const char* name;
    std::function<void(PaintingTest&, const std::vector<std::string>& batch)> run;
};

const LongOperation LONG_OPERATIONS[] = {
    {"a batch add",
     [](PaintingTest& t, const std::vector<std::string>& batch) {
         t.prompts.openAnswers.push_back(batch);
         test::click(t.window, IDC_ADD);
     }},
    {"a build",
     [](PaintingTest& t, const std::vector<std::string>&) {
         t.prompts.saveAnswers.push_back(t.dir.file("show.gba"));
         test::click(t.window, IDC_BUILD);
     }},
};

TEST_F(PaintingTest, TheListAndTheButtonsStayPaintedWhileRowsAreClickedInALongOperation) {
    // Rows large enough that each preview takes a while, and a few hundred
    // pictures for the operation to go through.
    std::vector<std::string> first, batch;
    for (int i = 0; i < 3; ++i) {
        first.push_back(dir.file("first" + std::to_string(i) + ".jpg"));
        test::writeJpegFixture(first.back(), 2400, 1800, 90, i);
    }
    for (int i = 0; i < 300; ++i) {
        batch.push_back(dir.file("batch" + std::to_string(i) + ".jpg"));
        test::writeJpegFixture(batch.back(), 480, 320, 90, i);
    }
    test::writeFile(dir.file("main.bin"), std::vector<uint8_t>(1000, 0x5A));
    window->setViewerPath(dir.file("main.bin"));

    for (const LongOperation& operation : LONG_OPERATIONS) {
        SCOPED_TRACE(operation.name);
        test::click(window, IDC_CLEAR);
        prompts.openAnswers.push_back(first);
        test::click(window, IDC_ADD);
        if (std::string(operation.name) == "a build") {
            prompts.openAnswers.push_back(batch);
            test::click(window, IDC_ADD);
        }
        const int rowsBefore = window->pictureList().rowCount();
        // At rest the whole window is painted: under Wine without a window
        // manager, controls shown while no events ran may wait for a reason
        // to paint.
        window->Raise();
        window->Refresh();
        window->Update();
        test::settle();

        const wxRect onScreen = window->GetScreenRect();
        auto* list = test::control<wxListCtrl>(window, IDC_LIST);
        wxRect rows = inShot(list);
        wxRect firstRow;
        ASSERT_TRUE(list->GetItemRect(0, firstRow));
        // The rows' area: from the first row's top to the list's bottom.
        rows.y += firstRow.y;
        rows.height -= firstRow.y;
        const wxRect addButton = inShot(window->FindWindow(IDC_ADD)).Deflate(4);

        // Taken before the operation begins: the rows and the caption as they
        // are painted at rest.
        const test::ScreenFrame atRest = test::grabScreen(onScreen, window->GetContentScaleFactor());
        test::ScreenRecorder recorder(onScreen, std::chrono::milliseconds(100),
                                      window->GetContentScaleFactor());
        if (atRest.empty() || !recorder.ok()) GTEST_SKIP() << "the screen cannot be read here";
        int clicks = 0;
        auto lastClick = Clock::now();
        test::IdleProbe clicker(window, [&] {
            if (!window->busy() || Clock::now() - lastClick < std::chrono::milliseconds(150)) return;
            clickRow(clicks++ % 3);
            lastClick = Clock::now();
        });
        operation.run(*this, batch);
        const std::vector<test::ScreenFrame> frames = recorder.stop();

        ASSERT_EQ(window->pictureList().rowCount(), rowsBefore == 3 ? 303 : rowsBefore);
        ASSERT_GE(clicks, 3) << "too few clicks landed inside the operation";
        ASSERT_GE(frames.size(), size_t(3));
        const int rowInk = atRest.darkPixels(rows), captionInk = atRest.darkPixels(addButton);
        ASSERT_GT(rowInk, 100);
        ASSERT_GT(captionInk, 20);
        for (const test::ScreenFrame& frame : frames) {
            EXPECT_GT(frame.darkPixels(rows), rowInk / 4) << "no rows at " << frame.at.count() << " ms";
            EXPECT_GT(frame.darkPixels(addButton), captionInk / 2)
                << "no caption at " << frame.at.count() << " ms";
        }
        std::printf("[          ] %s: %zu frames, %d clicks\n", operation.name, frames.size(), clicks);
    }
}

// At rest, a click that moves the add mode and needs a fresh preview: the
// caption changes, and the button must not be drawn blank while the preview
// decodes.
TEST_F(PaintingTest, TheAddButtonKeepsACaptionThroughAFreshPreview) {
    std::vector<std::string> rows;
    for (int i = 0; i < 3; ++i) {
        rows.push_back(dir.file("row" + std::to_string(i) + ".jpg"));
        test::writeJpegFixture(rows.back(), 480, 320, 90, i);
    }
    prompts.openAnswers.push_back(rows);
    test::click(window, IDC_ADD);
    ASSERT_EQ(window->pictureList().currentRow(), 2);
    // The first row's file changes after it was listed, so no kept preview
    // serves the click and the window decodes it afresh, a large picture.
    test::writeJpegFixture(rows[0], 6000, 4000, 95, 7);
    window->Raise();
    window->Refresh();
    window->Update();
    test::settle();

    const wxRect onScreen = window->GetScreenRect();
    const wxRect addButton = inShot(window->FindWindow(IDC_ADD)).Deflate(4);
    const test::ScreenFrame atRest = test::grabScreen(onScreen, window->GetContentScaleFactor());
    test::ScreenRecorder recorder(onScreen, std::chrono::milliseconds(10),
                                  window->GetContentScaleFactor());
    if (atRest.empty() || !recorder.ok()) GTEST_SKIP() << "the screen cannot be read here";
    const auto start = Clock::now();
    clickRow(0);
    const auto clickMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    test::settle();
    const std::vector<test::ScreenFrame> frames = recorder.stop();

    EXPECT_EQ(test::text(window, IDC_SOURCE_WIDTH), "6000");
    const int captionInk = atRest.darkPixels(addButton);
    ASSERT_GT(captionInk, 20);
    int during = 0;
    for (const test::ScreenFrame& frame : frames) {
        if (frame.at.count() < clickMs) ++during;
        EXPECT_GT(frame.darkPixels(addButton), captionInk / 2)
            << "no caption at " << frame.at.count() << " ms of a " << clickMs << " ms click";
    }
    ASSERT_GE(during, 1) << "the preview took " << clickMs << " ms: too short to watch";
}

}  // namespace
}  // namespace picarta::ui
