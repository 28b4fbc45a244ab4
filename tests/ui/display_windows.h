#pragma once
// The top-level windows of the display as its window system lists them,
// for dialogs the toolkit keeps no list of (GTK's file chooser). X11 only.

#include <string>
#include <vector>

namespace picarta::test {

// The titles of the mapped top-level windows.
std::vector<std::string> displayWindowTitles();
// Asks every mapped top-level window titled `title` to close, as its close
// box would; false when there is none.
bool closeDisplayWindow(const std::string& title);

}  // namespace picarta::test
