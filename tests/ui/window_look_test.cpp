/*
 * Tries the pixel checks on pictures made in memory, where the expected numbers can be worked out
 * by hand. Small helpers lay down a ground, a one-pixel outline or a filled block, and tables of
 * cases vary these before calling the check. The text cases compare with renderedText in the
 * system's default font, so they rest on shapes and not on fixed pixel sizes.
 */
#include "window_look.h"

#include <gtest/gtest.h>

#include <wx/settings.h>

namespace picarta::test {
namespace {

wxImage canvas(int width, int height, unsigned char grey = 255) {
    wxImage image(width, height);
    image.SetRGB(wxRect(0, 0, width, height), grey, grey, grey);
    return image;
}

// GetRight() and GetBottom() are the last column and row inside the rectangle, so the outline lies
// within r and frameAround should give back r itself.
void outline(wxImage& image, const wxRect& r, unsigned char grey = 0) {
    image.SetRGB(wxRect(r.x, r.y, r.width, 1), grey, grey, grey);
    image.SetRGB(wxRect(r.x, r.GetBottom(), r.width, 1), grey, grey, grey);
    image.SetRGB(wxRect(r.x, r.y, 1, r.height), grey, grey, grey);
    image.SetRGB(wxRect(r.GetRight(), r.y, 1, r.height), grey, grey, grey);
}

void paint(wxImage& image, const wxRect& r, unsigned char grey) {
    image.SetRGB(r, grey, grey, grey);
}

// Brightness must be below 64 to count, so 40 does and 100 does not. The area is cut to the
// picture before the share is taken: columns 10 to 29 of a 20 wide picture leave 10 to 19, all
// black, hence 1.0 and not 0.5.
TEST(WindowLook, DarkShareCountsNearBlackPixelsOfTheArea) {
    const struct {
        const char* what;
        wxRect bar;
        unsigned char grey;
        wxRect area;
        double share;
    } cases[] = {
        {"no bar", {0, 0, 0, 0}, 0, {0, 0, 20, 10}, 0.0},
        {"a black left half", {0, 0, 10, 10}, 0, {0, 0, 20, 10}, 0.5},
        {"the area is the bar", {0, 0, 10, 10}, 0, {0, 0, 10, 10}, 1.0},
        {"near black counts", {0, 0, 20, 10}, 40, {0, 0, 20, 10}, 1.0},
        {"dark grey does not", {0, 0, 20, 10}, 100, {0, 0, 20, 10}, 0.0},
        {"only the part inside the picture", {0, 0, 20, 10}, 0, {10, 0, 20, 10}, 1.0},
        {"an area wholly outside", {0, 0, 20, 10}, 0, {30, 0, 5, 5}, 0.0},
    };
    for (const auto& c : cases) {
        wxImage image = canvas(20, 10);
        if (!c.bar.IsEmpty()) paint(image, c.bar, c.grey);
        EXPECT_DOUBLE_EQ(darkShare(image, c.area), c.share) << c.what;
    }
}

TEST(WindowLook, FrameAroundFindsOnlyAnUnbrokenDarkRectangle) {
    // Covers x 10 to 100 and y 8 to 70, which is where the gaps in the right and bottom edges are
    // placed. A gap in the left edge at y 40 ends the walk down at y 39, and the bottom edge
    // looked for there is missing.
    const wxRect frame(10, 8, 91, 63);
    const wxRect everywhere(0, 0, 120, 90);
    const wxRect none;
    const struct {
        const char* what;
        int frameGrey;  // -1: no frame
        wxRect gap;     // white pixels over the frame
        wxRect picture; // a dark block at the point looked from
        wxRect within;
        bool found;
    } cases[] = {
        {"a black frame", 0, none, none, everywhere, true},
        {"a dark picture at the point", 0, none, {20, 20, 40, 30}, everywhere, true},
        {"no frame", -1, none, none, everywhere, false},
        {"a light grey frame, as a group box draws", 180, none, none, everywhere, false},
        {"a gap in the top edge", 0, {50, 8, 3, 1}, none, everywhere, false},
        {"no top-left corner", 0, {10, 8, 1, 1}, none, everywhere, false},
        {"a gap in the left edge", 0, {10, 40, 1, 3}, none, everywhere, false},
        {"a gap in the right edge", 0, {100, 30, 1, 3}, none, everywhere, false},
        {"a gap in the bottom edge", 0, {60, 70, 3, 1}, none, everywhere, false},
        {"a frame beyond the area looked in", 0, none, none, {15, 15, 60, 40}, false},
    };
    for (const auto& c : cases) {
        wxImage image = canvas(120, 90);
        if (c.frameGrey >= 0) outline(image, frame, (unsigned char)c.frameGrey);
        if (!c.gap.IsEmpty()) paint(image, c.gap, 255);
        if (!c.picture.IsEmpty()) paint(image, c.picture, 10);
        // The walk starts one pixel left of and above the point, so the dark picture, whose
        // top-left pixel is the point, does not stop it.
        const auto found = frameAround(image, {20, 20}, c.within);
        ASSERT_EQ(found.has_value(), c.found) << c.what;
        if (found) {
            EXPECT_EQ(*found, frame) << c.what;
        }
    }
}

TEST(WindowLook, InkBoxBoundsTheDarkPixels) {
    wxImage image = canvas(30, 20);
    paint(image, {4, 5, 3, 2}, 0);
    paint(image, {12, 9, 1, 1}, 90);
    // Grey 90 is below the ink limit of 128, so the single pixel counts: x 4 to 12 and y 5 to 9
    // give 9 by 5.
    EXPECT_EQ(inkBox(image, {0, 0, 30, 20}), wxRect(4, 5, 9, 5));
    EXPECT_EQ(inkBox(image, {10, 0, 20, 20}), wxRect(12, 9, 1, 1));
    EXPECT_TRUE(inkBox(image, {20, 0, 10, 20}).IsEmpty());
}

TEST(WindowLook, ShowsSameInkTellsAWholeTextFromAShortenedOne) {
    const wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    const wxImage format = renderedText("Format", font);
    const wxRect ink = inkBox(format, wxRect(format.GetSize()));
    ASSERT_FALSE(ink.IsEmpty());
    // A heading cell: the text at some place on a light grey ground.
    auto cell = [](const wxImage& text, unsigned char ground) {
        wxImage shot = canvas(200, 40, ground);
        wxImage onGround = text.Copy();
        // Only pure white becomes the ground colour; the grey pixels of smoothed letter edges stay
        // as drawn.
        for (int y = 0; y < onGround.GetHeight(); ++y)
            for (int x = 0; x < onGround.GetWidth(); ++x)
                if (onGround.GetRed(x, y) == 255) onGround.SetRGB(x, y, ground, ground, ground);
        shot.Paste(onGround, 30, 9);
        return shot;
    };
    wxImage cutAtTheSide = format.Copy();
    // Wipes the last four columns of ink, more than the one pixel of width that showsSameInk
    // forgives.
    paint(cutAtTheSide, {ink.GetRight() - 3, 0, 4, format.GetHeight()}, 255);
    const struct {
        const char* what;
        wxImage shot;
        bool same;
    } cases[] = {
        {"the whole text", cell(format, 255), true},
        {"the whole text on a grey ground", cell(format, 230), true},
        {"shortened with an ellipsis", cell(renderedText("For...", font), 230), false},
        {"cut off at the side", cell(cutAtTheSide, 230), false},
        {"another text", cell(renderedText("Status", font), 230), false},
        {"other letters in the same box (mirrored)", cell(format.Mirror(), 230), false},
        {"nothing", canvas(200, 40, 230), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(showsSameInk(c.shot, wxRect(0, 0, 200, 40), format), c.same) << c.what;
}

}  // namespace
}  // namespace picarta::test
