// The main window's frame: which window-menu commands are the About entry,
// and where the minimised window's icon goes.
#include <gtest/gtest.h>

#include "frame_features.h"

namespace picarta::ui {
namespace {

TEST(Frame, WindowMenuCommands16To31AreTheAboutEntry) {
    const struct {
        int id;
        bool about;
    } cases[] = {{16, true}, {31, true}, {15, false}, {32, false}, {0x0011, true}, {0xF060, false}};
    for (const auto& c : cases) EXPECT_EQ(isAboutCommand(c.id), c.about) << c.id;
}

TEST(Frame, TheMinimisedIconIsCentredRoundingUp) {
    EXPECT_EQ(minimisedIconPosition({36, 36}, {32, 32}), wxPoint(2, 2));
    EXPECT_EQ(minimisedIconPosition({35, 35}, {32, 32}), wxPoint(2, 2));
    EXPECT_EQ(minimisedIconPosition({20, 40}, {32, 32}), wxPoint(-5, 4));
}

}  // namespace
}  // namespace picarta::ui
