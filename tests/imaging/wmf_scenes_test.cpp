// Whole metafiles (text in three faces and three escapements, text styles
// and alignments, arcs, pies and chords, the hatch styles) rendered and
// compared pixel for pixel with the pictures checked in beside this file
// (wmf_scenes/NAME.png), each of which was looked at and found right before
// it was checked in. The metafiles are checked in too (wmf_scenes/NAME.wmf,
// the bytes the writers here make), for the Windows build's cartridge
// check. A render or metafile that differs is written to the build folder
// (wmf-renders/) to be looked at; only a render found right may replace an
// expected picture. The Windows build runs the same comparison, so it draws
// the same pixels.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "decoders.h"
#include "image_fixtures.h"
#include "metafile_writer.h"
#include "test_support.h"

namespace picarta {
namespace {

using test::FontRecord, test::MetafileWriter, test::Rgb;

constexpr uint16_t ARC = 0x0817, PIE = 0x081A, CHORD = 0x0830;
constexpr Rgb GREY{160, 160, 160}, ORANGE{255, 160, 40}, LIGHT_GREEN{190, 240, 190},
    CYAN{170, 230, 240}, NAVY{0, 0, 128};

// A small red cross at a text's reference point, for the eye.
void markReference(MetafileWriter& w, int x, int y) {
    w.moveTo(x - 3, y);
    w.lineTo(x + 4, y);
    w.moveTo(x, y - 3);
    w.lineTo(x, y + 4);
}

std::vector<uint8_t> textFaces() {
    MetafileWriter w;
    w.windowExtent(360, 240);
    w.backgroundMode(1);
    w.pen(test::RED, 0);  // 0
    w.select(0);
    w.font({.height = -22, .face = "Arial"});            // 1
    w.font({.height = -22, .face = "Times New Roman"});  // 2
    w.font({.height = -22, .face = "Courier New"});      // 3
    const char* lines[] = {"Arial: Sphinx of black quartz", "Times New Roman: judge my vow",
                           "Courier New: 0123456789 {}"};
    for (int i = 0; i < 3; ++i) {
        w.select(1 + i);
        w.textOut(10, 8 + 30 * i, lines[i]);
        markReference(w, 10, 8 + 30 * i);
    }
    w.font({.height = -20, .escapement = 450, .face = "Arial"});            // 4
    w.font({.height = -20, .escapement = 450, .face = "Times New Roman"});  // 5
    w.font({.height = -20, .escapement = 450, .face = "Courier New"});      // 6
    w.font({.height = -18, .escapement = 900, .face = "Arial"});            // 7
    w.textAlign(24);  // TA_BASELINE
    const char* turned[] = {"Sans at 45", "Serif at 45", "Mono at 45"};
    for (int i = 0; i < 3; ++i) {
        w.select(4 + i);
        w.textOut(20 + 95 * i, 228, turned[i]);
        markReference(w, 20 + 95 * i, 228);
    }
    w.select(7);
    w.textColour(NAVY);
    w.textOut(340, 228, "Up at 90");
    markReference(w, 340, 228);
    return w.plain();
}

std::vector<uint8_t> textStyles() {
    MetafileWriter w;
    w.windowExtent(360, 290);
    w.backgroundMode(1);
    w.font({.height = -20, .weight = 700});                                    // 0
    w.font({.height = -20, .italic = true});                                   // 1
    w.font({.height = -20, .weight = 700, .italic = true, .face = "Times New Roman"});  // 2
    w.font({.height = -20, .underline = true});                                // 3
    w.font({.height = -20, .strikeOut = true, .face = "Courier New"});         // 4
    w.select(0);
    w.textOut(10, 8, "Bold");
    w.select(1);
    w.textOut(80, 8, "Italic");
    w.select(2);
    w.textOut(150, 8, "Bold italic serif");
    w.textColour(test::BLUE);
    w.select(3);
    w.textOut(10, 38, "Underlined");
    w.select(4);
    w.textOut(150, 38, "Struck out");
    w.textColour(test::BLACK);

    // Horizontal alignment against a vertical guide at x = 180.
    w.pen(GREY, 0);  // 5
    w.select(5);
    w.moveTo(180, 68);
    w.lineTo(180, 150);
    w.font({.height = -20});  // 6
    w.select(6);
    const int horizontal[] = {0, 6, 2};  // TA_LEFT, TA_CENTER, TA_RIGHT
    const char* names[] = {"Left", "Centre", "Right"};
    for (int i = 0; i < 3; ++i) {
        w.textAlign(horizontal[i]);
        w.textOut(180, 72 + 26 * i, names[i]);
    }
    // Vertical alignment against a horizontal guide at y = 172.
    w.moveTo(10, 172);
    w.lineTo(350, 172);
    const int vertical[] = {0, 24, 8};  // TA_TOP, TA_BASELINE, TA_BOTTOM
    const char* verticalNames[] = {"Top", "Baseline", "Bottom"};
    for (int i = 0; i < 3; ++i) {
        w.textAlign(vertical[i]);
        w.textOut(20 + 110 * i, 172, verticalNames[i]);
    }
    w.textAlign(0);

    // An opaque background over a blue box, an ExtTextOut filled and cut to
    // its rectangle, and one with its own character spacing.
    w.pen(GREY, 0, 5);  // 7: null pen
    w.select(7);
    w.brush(test::BLUE);  // 8
    w.select(8);
    w.rectangle(10, 210, 110, 238);
    w.backgroundMode(2);
    w.backgroundColour(test::YELLOW);
    w.textOut(20, 212, "Opaque");
    w.backgroundMode(1);
    w.backgroundColour(LIGHT_GREEN);
    w.extTextOut(135, 214, 0x0006, {130, 210, 235, 232}, "Cut to its box");
    w.extTextOut(250, 212, 0, {}, "Wide", {22, 22, 22, 22});

    // The current position carries on from one string to the next; a
    // positive height is the cell's, and a width narrows the letters.
    w.moveTo(10, 256);
    w.textAlign(1);  // TA_UPDATECP
    w.textOut(0, 0, "Current ");
    w.textColour(test::RED);
    w.textOut(0, 0, "position");
    w.textAlign(0);
    w.textColour(test::BLACK);
    w.font({.height = 30, .face = "Times New Roman"});  // 9
    w.select(9);
    w.textOut(180, 252, "Cell 30");
    w.font({.height = -20, .width = 5});  // 10
    w.select(10);
    w.textOut(280, 256, "Narrow");
    return w.plain(12);
}

std::vector<uint8_t> arcsPiesChords() {
    MetafileWriter w;
    w.windowExtent(320, 200);
    w.pen(test::BLACK, 0);  // 0
    w.select(0);
    w.brush(ORANGE);  // 1
    w.select(1);
    // Arcs: the upper right quarter, and with a wide pen the lower half.
    w.arcFigure(ARC, 10, 10, 90, 90, 90, 50, 50, 10);
    w.pen(test::BLUE, 5);  // 2
    w.select(2);
    w.arcFigure(ARC, 10, 110, 90, 190, 10, 150, 90, 150);
    w.select(0);
    // Pies: a wide ellipse open to the right, and a whole one (the radials agree).
    w.arcFigure(PIE, 110, 10, 210, 90, 210, 30, 210, 70);
    w.arcFigure(PIE, 230, 10, 310, 90, 310, 50, 310, 50);
    // Chords: the lower left half of a circle, and a hatched cap.
    w.arcFigure(CHORD, 110, 110, 210, 190, 110, 110, 210, 190);
    w.brush(test::GREEN, 2, 5);  // 3: HS_DIAGCROSS
    w.select(3);
    w.arcFigure(CHORD, 230, 110, 310, 190, 310, 135, 230, 135);
    return w.plain();
}

std::vector<uint8_t> hatchStyles() {
    MetafileWriter w;
    w.windowExtent(330, 150);
    w.pen(test::BLACK, 0, 5);  // 0: null pen
    w.select(0);
    w.brush(test::YELLOW);  // 1
    w.select(1);
    w.rectangle(0, 0, 330, 75);
    w.pen(test::BLACK, 0);  // 2
    w.select(2);
    // Transparent gaps show the yellow band, opaque ones the background colour.
    w.backgroundColour(CYAN);
    struct Row {
        int mode, top;
        Rgb lines;
    } rows[] = {{1, 10, test::BLUE}, {2, 85, test::RED}};
    for (const Row& row : rows) {
        w.backgroundMode(row.mode);
        for (int style = 0; style < 6; ++style) {
            w.brush(row.lines, 2, style);  // 3
            w.select(3);
            w.rectangle(10 + 53 * style, row.top, 55 + 53 * style, row.top + 55);
            w.select(1);
            w.remove(3);
        }
    }
    return w.plain();
}

void writePng(const std::filesystem::path& path, const RasterImage& image) {
    test::PngLayout png;
    png.width = image.width;
    png.height = image.height;
    png.colourType = 2;  // PNG_COLOR_TYPE_RGB
    png.samples.assign(image.pixels.begin(), image.pixels.end());
    std::filesystem::create_directories(path.parent_path());
    test::writeFile(path.string(), test::encodePng(png));
}

std::vector<uint8_t> readIfThere(const std::filesystem::path& path) {
    return std::filesystem::exists(path) ? test::readFile(path.string()) : std::vector<uint8_t>();
}

struct Scene {
    const char* name;
    std::function<std::vector<uint8_t>()> write;
};

TEST(WmfScenes, RendersEqualTheExpectedPictures) {
    const Scene scenes[] = {{"text_faces", textFaces},
                            {"text_styles", textStyles},
                            {"arcs_pies_chords", arcsPiesChords},
                            {"hatch_styles", hatchStyles}};
    const std::filesystem::path folder = test::sourceDir() / "tests/imaging/wmf_scenes";
    const std::filesystem::path renders = test::buildDir() / "wmf-renders";
    for (const Scene& scene : scenes) {
        SCOPED_TRACE(scene.name);
        const std::string name = scene.name;
        const std::vector<uint8_t> metafile = scene.write();
        if (readIfThere(folder / (name + ".wmf")) != metafile) {
            std::filesystem::create_directories(renders);
            test::writeFile((renders / (name + ".wmf")).string(), metafile);
            ADD_FAILURE() << "wmf_scenes/" << name << ".wmf is not what the writer makes; it is "
                          << (renders / (name + ".wmf")).string();
        }

        RasterImage rendered;
        std::string error;
        ASSERT_TRUE(decodeWmf(metafile, rendered, error)) << error;
        RasterImage expected;
        const bool decoded = decodePng(readIfThere(folder / (name + ".png")), expected, error);
        size_t differing = 0, first = 0;
        if (decoded && expected.width == rendered.width && expected.height == rendered.height &&
            expected.bpp == 24) {
            for (size_t i = 0; i < rendered.pixels.size(); i += 3) {
                if (std::equal(&rendered.pixels[i], &rendered.pixels[i] + 3, &expected.pixels[i]))
                    continue;
                if (differing++ == 0) first = i / 3;
            }
            if (differing == 0) continue;
        }
        const std::filesystem::path actual = renders / (name + ".png");
        writePng(actual, rendered);
        ADD_FAILURE() << "the render differs from wmf_scenes/" << name << ".png ("
                      << (decoded ? std::to_string(differing) + " pixels, the first at x " +
                                        std::to_string(first % rendered.width) + ", y " +
                                        std::to_string(first / rendered.width)
                                  : "not readable: " + error)
                      << "); the render is " << actual.string();
    }
}

}  // namespace
}  // namespace picarta
