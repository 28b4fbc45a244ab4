#pragma once
// Where a build finds the viewer program when none is named: main.bin beside
// the executable (the Windows folder, the build tree), else the installed
// copy in the data folder, found relative to the executable so that an
// install works from any prefix and from a staging root (DESTDIR).

#include <string>

#include "file_system.h"

namespace picarta {

// The first of these that `fileSystem` finds a regular file:
// `besideExecutable` (the executable's folder followed by "main.bin"), then
// main.bin in `dataFolderFromPrograms` taken relative to that folder (as
// "../share/picarta"), with ".." steps resolved. When neither is, the place
// beside the executable, so that the failure names it as the build always
// has.
std::string findViewerProgram(FileSystem& fileSystem, const std::string& besideExecutable,
                              const std::string& dataFolderFromPrograms);

// findViewerProgram for the running executable and the data folder this
// program was configured to install to.
std::string defaultViewerPath();

}  // namespace picarta
