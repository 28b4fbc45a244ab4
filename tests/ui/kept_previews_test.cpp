// A click on a row that a batch add has reached shows the preview kept from
// the batch's own decode: at once, and exactly as a fresh preview shows it.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/listctrl.h>
#include <wx/timer.h>

#include "dialog_templates.h"
#include "display_image.h"
#include "gui_test_support.h"
#include "main_dlg.h"
#include "options_dlg.h"
#include "picture_area.h"
#include "picture_fixtures.h"
#include "picture_list_view.h"
#include "preview.h"
#include "test_support.h"

namespace picarta::ui {
namespace {

using namespace res;
using Clock = std::chrono::steady_clock;

// The base fixture creates the window, so its SetUp must run before the job count can be set on
// it.
struct KeptPreviewsTest : test::MainWindowFixture {
    void SetUp() override {
        test::MainWindowFixture::SetUp();
        window->setJobs(4);
    }

    // The defaults for new pictures, set as the user does: in the options
    // dialog, closed with OK.
    void setDefaults(const PictureSettings& defaults) {
        // The click on the options button returns only when the modal dialog has closed, so the
        // steps inside it must come from a timer started beforehand. Ticks that find no modal
        // options dialog do nothing and wait for the next one, 10 ms later.
        wxTimer script;
        script.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            auto* options = test::findOpenWindow<COptionsDlg>();
            if (!options || !options->IsModal()) return;
            // Stopped before the first control is touched, so that no later tick can run the
            // script a second time.
            script.Stop();
            test::choose(options, IDC_OPT_RESIZE_TYPE, defaults.resizeType);
            test::choose(options, IDC_OPT_RESAMPLE, defaults.resampleMethod);
            test::type(options, IDC_OPT_QUALITY, std::to_string(defaults.jpegQuality));
            test::type(options, IDC_OPT_GAMMA, std::to_string(defaults.gammaStep));
            // A toggle flips whatever is there, and the box opens with the defaults of the round
            // before, so it is clicked only when it differs from the wanted value.
            if (test::control<wxCheckBox>(options, IDC_OPT_ROTATE)->GetValue() != (defaults.rotate != 0))
                test::toggle(options, IDC_OPT_ROTATE);
            test::click(options, wxID_OK);
        });
        script.Start(10);
        test::click(window, IDC_JPEG_OPTIONS);
        // The dialog has closed by now, so the window must already hold every value typed above.
        ASSERT_EQ(window->newPictureDefaults(), defaults);
    }
};

// Pixel for pixel; both invalid counts as the same.
void expectSameBitmap(const wxBitmap& shown, const wxBitmap& fresh, const char* which) {
    SCOPED_TRACE(which);
    // Validity and size are compared before the bytes, as std::equal takes its length from the
    // first image alone and would read past the end of a smaller second one.
    ASSERT_EQ(shown.IsOk(), fresh.IsOk());
    if (!fresh.IsOk()) return;
    const wxImage a = shown.ConvertToImage(), b = fresh.ConvertToImage();
    ASSERT_EQ(a.GetSize(), b.GetSize());
    EXPECT_TRUE(std::equal(a.GetData(), a.GetData() + size_t(a.GetWidth()) * size_t(a.GetHeight()) * 3,
                           b.GetData()));
}

std::vector<std::string> summaryOf(const PreviewSummary& s) {
    // Same order as summaryTexts(): source width, height and bits per pixel, then the
    // destination's, so that the two vectors compare directly.
    std::vector<uint32_t> numbers = {s.sourceWidth, s.sourceHeight, s.sourceBpp,
                                     s.destWidth,   s.destHeight,   s.destBpp};
    std::vector<std::string> texts;
    for (uint32_t n : numbers) texts.push_back(std::to_string(n));
    return texts;
}

// Each round drops the same files under other defaults, then holds every row's click against a
// preview made anew from the row's path and settings.
TEST_F(KeptPreviewsTest, AClickShowsTheFreshPreviewOfEveryRowUnderEverySetting) {
    const std::vector<std::string> files = test::writeAssortedPictures(dir.path().string());
    for (const PictureSettings& defaults : test::everyConversionSetting()) {
        SCOPED_TRACE(testing::Message() << "resize " << defaults.resizeType << " method "
                                        << defaults.resampleMethod << " rotate " << defaults.rotate
                                        << " gamma " << defaults.gammaStep);
        // Emptied first, so that the row count equals the number of files and row i stands for
        // files[i] in every round.
        test::click(window, IDC_CLEAR);
        setDefaults(defaults);
        window->dropFiles(files);
        ASSERT_EQ(window->pictureList().rowCount(), int(files.size()));
        for (int row = 0; row < int(files.size()); ++row) {
            SCOPED_TRACE(files[size_t(row)]);
            // The counter runs on across rows and rounds, so each click is judged by its increase
            // of exactly one.
            const size_t hits = window->previewCache().hits();
            clickRow(row);
            EXPECT_EQ(window->previewCache().hits(), hits + 1) << "not the kept preview";
            const PictureEntry& entry = window->pictureList().row(row);
            const PreviewPictures fresh = makePreview(entry.path, entry.settings);
            expectSameBitmap(test::control<PictureArea>(window, IDC_SOURCE_PICTURE)->GetBitmap(),
                             makeDisplayBitmap(fresh.source), "source");
            expectSameBitmap(test::control<PictureArea>(window, IDC_DEST_PICTURE)->GetBitmap(),
                             makeDisplayBitmap(fresh.destination), "destination");
            EXPECT_EQ(summaryTexts(), summaryOf(fresh.summary));
            EXPECT_EQ(test::text(window, IDC_STATUS), readyStatusText(int(files.size())));
        }
    }
}

TEST_F(KeptPreviewsTest, AClickOnALargePictureReachedByABatchPaintsAtOnce) {
    const std::string large = dir.file("large.jpg"), other = dir.file("other.jpg");
    // 4000 x 3000 is 12 million pixels, large enough for a decode on the click to show in the time
    // measured.
    test::writeJpegFixture(large, 4000, 3000, 90, 1);
    test::writeJpegFixture(other, 64, 48, 90, 2);
    window->dropFiles({large, other});
    ASSERT_EQ(window->pictureList().rowCount(), 2);
    bool painted[2] = {false, false};
    int id[2] = {IDC_SOURCE_PICTURE, IDC_DEST_PICTURE};
    for (int i = 0; i < 2; ++i)
        window->FindWindow(id[i])->Bind(wxEVT_PAINT, [&painted, i](wxPaintEvent& event) {
            painted[i] = true;
            // Without Skip the area's own paint handler would not run, and the picture would not
            // be drawn.
            event.Skip();
        });
    // From the click to the end of the paint of both areas.
    auto clickAndPaint = [&](const std::function<void()>& act) {
        // Cleared before the action, so that a paint from earlier events does not end the wait too
        // soon.
        painted[0] = painted[1] = false;
        const auto start = Clock::now();
        act();
        // Waits for both areas, since one may be painted before the other. If a paint never comes,
        // the loop gives up at the limit and the flags stay false for the check at the end.
        while (!(painted[0] && painted[1]) && Clock::now() - start < test::timeLimit(std::chrono::seconds(10)))
            wxTheApp->Yield(true);
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    window->Raise();
    const size_t hits = window->previewCache().hits();
    const double kept = clickAndPaint([&] { clickRow(0); });
    EXPECT_EQ(window->previewCache().hits(), hits + 1);
    // The width in the summary shows that the click brought up the large picture and not the 64
    // pixel wide one.
    EXPECT_EQ(test::text(window, IDC_SOURCE_WIDTH), "4000");
    // A setting changed makes the preview afresh, for comparison.
    const double fresh = clickAndPaint([&] { test::choose(window, IDC_RESIZE_ALG, RESAMPLE_POINT); });
    // An unchanged hit count confirms that the second time was not measured on a kept preview.
    EXPECT_EQ(window->previewCache().hits(), hits + 1);
    std::printf("[          ] click to paint: %.1f ms kept, %.1f ms with a fresh preview\n", kept, fresh);
    // The flags are those of the second run, as each run clears them; a first run without its
    // paints would show as a time over the bound below.
    EXPECT_TRUE(painted[0] && painted[1]);
    // One frame is about 17 ms; the bound leaves room for a loaded machine.
    EXPECT_LT(kept, double(test::timeLimit(std::chrono::milliseconds(100)).count()));
}

}  // namespace
}  // namespace picarta::ui
