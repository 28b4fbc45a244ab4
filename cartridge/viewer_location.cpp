#include "viewer_location.h"

#include <filesystem>
#include <system_error>

#include "build_run.h"
#include "utf8_path.h"

#ifndef PICARTA_DATA_FROM_PROGRAMS
#error "PICARTA_DATA_FROM_PROGRAMS names the installed data folder relative to the programs"
#endif

namespace picarta {

namespace {

bool isRegularFile(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

std::string utf8Of(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace

std::string findViewerProgram(const std::string& besideExecutable,
                              const std::string& dataFolderFromPrograms) {
    const std::filesystem::path beside = pathFromUtf8(besideExecutable);
    if (isRegularFile(beside) || !beside.has_parent_path()) return besideExecutable;
    const std::filesystem::path installed =
        (beside.parent_path() / pathFromUtf8(dataFolderFromPrograms) / beside.filename())
            .lexically_normal();
    if (isRegularFile(installed)) return utf8Of(installed);
    return besideExecutable;
}

std::string defaultViewerPath() {
    return findViewerProgram(viewerPathBesideExecutable(), PICARTA_DATA_FROM_PROGRAMS);
}

}  // namespace picarta
