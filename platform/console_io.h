#pragma once
// What a command-line program learns from the system about how it was
// started: its arguments, and whether its standard streams are a terminal.

#include <string>
#include <vector>

namespace picarta {

// The arguments after the program's name, as UTF-8 (on Windows read from
// the system's UTF-16 command line, where the C library's argv would hold
// them in the narrow code page and a name outside it as question marks).
std::vector<std::string> programArguments(int argc, char** argv);

enum class StandardStream { Output, Error };

bool isTerminal(StandardStream stream);
// The width in columns of the terminal standard error shows on; 80 when it
// cannot be told. Asked again each time: the window may be resized.
int terminalColumns();

}  // namespace picarta
