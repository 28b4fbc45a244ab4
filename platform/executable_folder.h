#pragma once
// Where the running program lives, for the files that ship beside it
// (main.bin, the fonts/ folder).

#include <string>

namespace picarta {

// The folder of the running executable as UTF-8, ending in its separator;
// empty when the system cannot tell (names beside it then resolve against
// the working folder).
std::string executableFolder();

}  // namespace picarta
