/*
 * Chooses the viewer program's path by testing two places through the given file system, falling
 * back to the first when neither holds a regular file.
 */
#include "viewer_location.h"

#include <filesystem>

#include "build_run.h"
#include "utf8_path.h"

#ifndef PICARTA_DATA_FROM_PROGRAMS
#error "PICARTA_DATA_FROM_PROGRAMS names the installed data folder relative to the programs"
#endif

namespace picarta {

namespace {

bool isRegularFile(FileSystem& fileSystem, const std::string& path) {
    FileFacts facts;
    std::string ignored;
    return fileSystem.examine(path, facts, ignored) && facts.kind == FileKind::Regular;
}

}  // namespace

std::string findViewerProgram(FileSystem& fileSystem, const std::string& besideExecutable,
                              const std::string& dataFolderFromPrograms) {
    const std::filesystem::path beside = pathFromUtf8(besideExecutable);
    // A bare file name has no folder to start the second search from.
    if (isRegularFile(fileSystem, besideExecutable) || !beside.has_parent_path())
        return besideExecutable;
    // "/opt/bin/main.bin" with "../share/picarta" gives "/opt/share/picarta/main.bin". The ".." is
    // resolved in the text alone, without following symbolic links.
    const std::string installed = utf8Of(
        (beside.parent_path() / pathFromUtf8(dataFolderFromPrograms) / beside.filename())
            .lexically_normal());
    if (isRegularFile(fileSystem, installed)) return installed;
    return besideExecutable;
}

std::string defaultViewerPath() {
    return findViewerProgram(realFileSystem(), viewerPathBesideExecutable(),
                             PICARTA_DATA_FROM_PROGRAMS);
}

}  // namespace picarta
