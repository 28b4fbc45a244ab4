#pragma once
// Where this system keeps what the program needs: the folder of the running
// program, for the files that ship beside it (main.bin, the fonts/ folder),
// the temporary folder, and the fonts the system itself offers.

#include <string>
#include <vector>

namespace picarta {

// The folder of the running executable as UTF-8, ending in its separator;
// empty when the system cannot tell (names beside it then resolve against
// the working folder).
std::string executableFolder();

// The system's folder for temporary files as UTF-8, ending in its
// separator; empty when the system names none.
std::string temporaryFolder();

// The folders, first one first, where the system keeps the Liberation
// fonts: Debian's fonts-liberation2 package; none on Windows, where they
// ship in fonts/ beside the program.
std::vector<std::string> systemFontFolders();

}  // namespace picarta
