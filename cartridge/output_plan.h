#pragma once
// Where a build's image goes, decided before any work so that nothing the
// user has is lost, and how failures of the build's own files in that place
// are told in the user's terms.
//
// The image replaces a regular file or creates one; a symbolic link is
// followed and its target replaced, the link kept. Refused: an output that
// is one of the build's own inputs (the same file, however named), a folder,
// a device, a named pipe or a socket, and a folder that is missing or is no
// folder. A file that is replaced keeps its permission bits.

#include <cstdint>
#include <string>
#include <vector>

#include "file_system.h"

namespace picarta {

// A file the build reads, which its image must never replace.
struct BuildInput {
    std::string path;
    const char* role;  // "picture", "viewer program", ...
};

enum class OutputRefusal {
    None,
    IsAnInput,       // the output is the same file as one of the inputs
    NotAFile,        // a folder, device, named pipe or socket
    FolderMissing,   // its folder does not exist or is not a folder
    NotExamined,     // the output, its folder or an input could not be examined
};

struct OutputPlan {
    // The image as the user named it ("standard output" for a stream).
    std::string imagePath;
    // The file the finished image is renamed onto: imagePath with its
    // symbolic links followed; empty for a stream.
    std::string targetPath;
    // Where the run's own files go: targetPath's folder, its final separator
    // included ("" for the current folder).
    std::string folder;
    // A regular file is there now; the image keeps its permission bits.
    bool replaces = false;
    uint32_t permissions = 0;

    // The folder as a user names it: no final separator, "." for the
    // current folder.
    std::string folderName() const;
    // The image's own name, without its folder.
    std::string imageName() const;

    // A file of the run's own could not be created in the folder, for
    // `reason` (the file system's): "ro: cannot create files in this folder
    // (Permission denied)", "nodir: folder does not exist", ...
    std::string cannotCreate(const std::string& reason, uint64_t neededBytes) const;
    // A file of the run's own could not be written: the disk is full ("full:
    // no space left on the disk for show.gba (needs about 1.0 MB)"), or
    // "show.gba: could not be written (REASON)".
    std::string cannotWrite(const std::string& reason, uint64_t neededBytes) const;
};

// Plans the image at `imagePath` against the files it must not replace.
// False with `error`, one line naming the output and what is wrong, and
// `refusal` saying which rule refused it.
bool planOutput(FileSystem& fileSystem, const std::string& imagePath,
                const std::vector<BuildInput>& inputs, OutputPlan& plan, OutputRefusal& refusal,
                std::string& error);

// The plan of an image that goes to a stream called `name` rather than to a
// file, built in `folder` (its final separator included).
bool planStreamOutput(FileSystem& fileSystem, const std::string& name, const std::string& folder,
                      OutputPlan& plan, std::string& error);

// Why a file of `kind` is no place for a file the build writes ("is a
// folder", "is a named pipe, not a file"); empty for a regular file or none.
std::string whyNotAFile(FileKind kind);

// "1.0 MB", "37 KB": a size for a message, in units of 1000.
std::string roughSize(uint64_t bytes);

}  // namespace picarta
