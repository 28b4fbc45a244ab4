/*
 * Decides where a finished image may go and words the messages for when it cannot. planOutput
 * resolves symbolic links first, because the target's kind, the folder check and the comparison
 * with the inputs all depend on the resolved path. The OutputPlan it fills is then the state
 * behind the later messages: cannotCreate and cannotWrite build their text from its folder and
 * names. planStreamOutput fills the same plan for a stream, with only the folder left to check.
 */
#include "output_plan.h"

#include <cstdio>

#include "build_run.h"
#include "path_names.h"

namespace picarta {

namespace {

// As many as the system itself follows before it gives up (ELOOP).
constexpr int MAX_LINKS_FOLLOWED = 40;

std::string examineFailure(const std::string& path, const std::string& reason) {
    return path + ": could not be examined (" + reason + ")";
}

// Sets `refusal` and `error` only when it returns false, and reads nothing of the plan but
// `folder`, which must be filled in before the call.
bool checkFolder(FileSystem& fileSystem, const OutputPlan& plan, OutputRefusal& refusal,
                 std::string& error) {
    const std::string folder = plan.folderName();
    FileFacts facts;
    std::string reason;
    if (!fileSystem.examine(folder, facts, reason)) {
        refusal = OutputRefusal::NotExamined;
        error = examineFailure(folder, reason);
        return false;
    }
    if (facts.kind == FileKind::Folder) return true;
    refusal = OutputRefusal::FolderMissing;
    error = folder + (facts.kind == FileKind::Missing ? ": folder does not exist" : ": is not a folder");
    return false;
}

}  // namespace

std::string OutputPlan::folderName() const {
    if (folder.empty()) return ".";
    return withoutTrailingSeparators(folder);
}

// Taken from imagePath, not targetPath, so a message shows the name the user typed even when it is
// a link to a file of another name. A stream has no target, and its name is returned whole.
// "out/show.gba" has end 12 and start 4, giving "show.gba".
std::string OutputPlan::imageName() const {
    if (targetPath.empty()) return imagePath;
    size_t end = imagePath.size();
    while (end > 1 && isPathSeparator(imagePath[end - 1])) --end;
    size_t start = end;
    while (start > 0 && !isPathSeparator(imagePath[start - 1])) --start;
    return imagePath.substr(start, end - start);
}

std::string OutputPlan::cannotCreate(const std::string& reason, uint64_t neededBytes) const {
    switch (failureKindOf(reason)) {
        case FailureKind::NoSuchFile: return folderName() + ": folder does not exist";
        case FailureKind::NotAFolder: return folderName() + ": is not a folder";
        // A full disk gets the same wording whether creating or writing failed.
        case FailureKind::NoSpace: return cannotWrite(reason, neededBytes);
        case FailureKind::NotAllowed:
        case FailureKind::Other: break;
    }
    return folderName() + ": cannot create files in this folder (" + reason + ")";
}

std::string OutputPlan::cannotWrite(const std::string& reason, uint64_t neededBytes) const {
    if (failureKindOf(reason) == FailureKind::NoSpace) {
        return folderName() + ": no space left on the disk for " + imageName() + " (needs about " +
               roughSize(neededBytes) + ")";
    }
    return imagePath + ": could not be written (" + reason + ")";
}

// On a refusal the plan may be partly filled, so it is usable only after true.
bool planOutput(FileSystem& fileSystem, const std::string& imagePath,
                const std::vector<BuildInput>& inputs, OutputPlan& plan, OutputRefusal& refusal,
                std::string& error) {
    plan = OutputPlan{};
    plan.imagePath = imagePath;
    refusal = OutputRefusal::None;
    std::string reason;

    // A link is followed to the file it names, which the image replaces; the
    // link itself stays.
    std::string target = imagePath;
    // Up to 40 links are followed; if the path reached then is still a link, the output is
    // refused. This bound also ends a cycle such as a -> b -> a.
    for (int followed = 0;; ++followed) {
        bool isLink = false;
        std::string stored;
        if (!fileSystem.readLink(target, isLink, stored, reason)) {
            refusal = OutputRefusal::NotExamined;
            error = examineFailure(imagePath, reason);
            return false;
        }
        if (!isLink) break;
        if (followed == MAX_LINKS_FOLLOWED) {
            refusal = OutputRefusal::NotAFile;
            error = imagePath + ": is a symbolic link that leads through more than " +
                    std::to_string(MAX_LINKS_FOLLOWED) + " others";
            return false;
        }
        // A relative link counts from the folder the link is in, not from the current folder:
        // "out/show.gba" storing "../x.gba" becomes "out/../x.gba".
        target = isAbsolutePath(stored) ? stored : folderOf(target) + stored;
    }
    plan.targetPath = target;
    // The folder comes from the resolved target, so the temporary image lies beside the file it is
    // renamed onto; a rename cannot cross file systems.
    plan.folder = folderOf(target);
    // A name that ends in a separator names a folder, whatever is there.
    if (!target.empty() && isPathSeparator(target.back())) {
        FileFacts named;
        if (!fileSystem.examine(plan.folderName(), named, reason)) {
            refusal = OutputRefusal::NotExamined;
            error = examineFailure(imagePath, reason);
            return false;
        }
        // Both outcomes refuse; the examination only chooses the message.
        const bool folder = named.kind == FileKind::Folder;
        refusal = folder ? OutputRefusal::NotAFile : OutputRefusal::FolderMissing;
        error = folder ? imagePath + ": is a folder"
                       : plan.folderName() + (named.kind == FileKind::Missing ? ": folder does not exist"
                                                                              : ": is not a folder");
        return false;
    }

    FileFacts output;
    if (!fileSystem.examine(target, output, reason)) {
        refusal = OutputRefusal::NotExamined;
        error = examineFailure(imagePath, reason);
        return false;
    }
    if (const std::string why = whyNotAFile(output.kind); !why.empty()) {
        refusal = OutputRefusal::NotAFile;
        error = imagePath + ": " + why;
        return false;
    }
    if (!checkFolder(fileSystem, plan, refusal, error)) return false;
    // An output that does not exist yet cannot be the same file as an input, so the comparison is
    // skipped and `replaces` stays false.
    if (output.kind != FileKind::Regular) return true;

    plan.replaces = true;
    plan.permissions = output.permissions;
    for (const BuildInput& input : inputs) {
        FileFacts facts;
        if (!fileSystem.examine(input.path, facts, reason)) {
            refusal = OutputRefusal::NotExamined;
            error = examineFailure(input.path, reason);
            return false;
        }
        // Device and file number together identify a file, so an input reached by another path or
        // a hard link is still recognised. The number alone can repeat on another file system.
        if (facts.kind == FileKind::Regular && facts.device == output.device &&
            facts.fileNumber == output.fileNumber) {
            refusal = OutputRefusal::IsAnInput;
            error = imagePath + ": is the same file as the " + input.role + " " + input.path;
            return false;
        }
    }
    return true;
}

bool planStreamOutput(FileSystem& fileSystem, const std::string& name, const std::string& folder,
                      OutputPlan& plan, std::string& error) {
    plan = OutputPlan{};
    plan.imagePath = name;
    plan.folder = folder;
    // The refusal kind is dropped here; the caller gets only the error text.
    OutputRefusal refusal = OutputRefusal::None;
    return checkFolder(fileSystem, plan, refusal, error);
}

std::string whyNotAFile(FileKind kind) {
    switch (kind) {
        case FileKind::Missing:
        case FileKind::Regular: return {};
        case FileKind::Folder: return "is a folder";
        case FileKind::Device: return "is a device, not a file";
        case FileKind::Pipe: return "is a named pipe, not a file";
        case FileKind::Socket: return "is a socket, not a file";
        case FileKind::Other: break;
    }
    return "is not a regular file";
}

std::string roughSize(uint64_t bytes) {
    char text[32];
    if (bytes < 1000) {
        std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
    } else if (bytes < 999500) {
        std::snprintf(text, sizeof text, "%.0f KB", double(bytes) / 1e3);
    } else if (bytes < 999950000) {
        std::snprintf(text, sizeof text, "%.1f MB", double(bytes) / 1e6);
    } else {
        std::snprintf(text, sizeof text, "%.1f GB", double(bytes) / 1e9);
    }
    return text;
}

}  // namespace picarta
