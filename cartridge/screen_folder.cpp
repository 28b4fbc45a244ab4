/*
 * Checks a folder for numbered PNG screens, then turns a cartridge image's pictures into those
 * files. Planning changes nothing on disk: it fills a ScreenFolder whose create flag tells the
 * writing step to make the folder. Writing first records the identity of the files to keep, then
 * takes one picture at a time through encoding, a temporary file and a rename. Both steps use the
 * same replacement check, which runs again just before the rename because the disk may have
 * changed since planning. A failure ends the run, and screens already renamed stay in place.
 */
#include "screen_folder.h"

#include <png.h>

#include <cstdio>
#include <memory>
#include <utility>

#include "build_run.h"
#include "handheld_view.h"
#include "path_names.h"
#include "picture_list.h"

namespace picarta {

namespace {

bool endsWithSeparator(const std::string& path) {
    return !path.empty() && isPathSeparator(path.back());
}

std::string withSeparator(const std::string& folder) {
    return endsWithSeparator(folder) ? folder : folder + preferredPathSeparator();
}

std::string insideFolder(const std::string& folder, const std::string& name) {
    return withSeparator(folder) + name;
}

// The folder `path` is in, its final separator included ("" for a bare name).
std::string parentOf(std::string path) {
    while (path.size() > 1 && endsWithSeparator(path)) path.pop_back();
    // With the trailing separators gone, "a/b//" is looked up as "a/b" and gives "a/" rather than
    // the folder itself. The size test in the loop keeps a lone "/" whole.
    return folderOf(path);
}

// The folder `path` names, as it is examined and made: without a final
// separator, which Windows refuses there ("/" and "C:\\" stay as they are).
std::string folderItself(const std::string& path) {
    OutputPlan plan;
    plan.folder = withSeparator(path);
    return plan.folderName();
}

// How a file written into `folder` is named in messages: its folder for a
// file that cannot be made there, itself for one that cannot be written.
OutputPlan wordingFor(const std::string& path, const std::string& folder) {
    OutputPlan plan;
    plan.imagePath = path;
    plan.targetPath = path;
    plan.folder = folder;
    return plan;
}

// What `path` names; false with `error` when it cannot be examined.
bool examine(FileSystem& fileSystem, const std::string& path, FileFacts& facts,
             OutputRefusal& refusal, std::string& error) {
    std::string reason;
    if (fileSystem.examine(path, facts, reason)) return true;
    refusal = OutputRefusal::NotExamined;
    error = path + ": could not be examined (" + reason + ")";
    return false;
}

// The files a screen must not replace, each as the file system knows it.
struct KnownFile {
    FileFacts facts;
    const BuildInput* input;
};

// Inputs that are not regular files are passed over, as a missing one cannot be overwritten and
// mayReplace turns down the other kinds before it compares. The entries point into `inputs`, which
// must stay alive and unchanged as long as `known` is used.
bool examineAll(FileSystem& fileSystem, const std::vector<BuildInput>& inputs,
                std::vector<KnownFile>& known, OutputRefusal& refusal, std::string& error) {
    for (const BuildInput& input : inputs) {
        FileFacts facts;
        if (!examine(fileSystem, input.path, facts, refusal, error)) return false;
        if (facts.kind == FileKind::Regular) known.push_back({facts, &input});
    }
    return true;
}

// Whether a screen may be written at `path`: nothing there, or a regular
// file that is none of `known`.
bool mayReplace(FileSystem& fileSystem, const std::string& path, const std::vector<KnownFile>& known,
                OutputRefusal& refusal, std::string& error) {
    FileFacts facts;
    if (!examine(fileSystem, path, facts, refusal, error)) return false;
    if (const std::string why = whyNotAFile(facts.kind); !why.empty()) {
        refusal = OutputRefusal::NotAFile;
        error = path + ": " + why;
        return false;
    }
    if (facts.kind != FileKind::Regular) return true;
    for (const KnownFile& file : known) {
        // Device and file number are compared, not names, so an input reached by another spelling
        // or a hard link is still recognised.
        if (file.facts.device == facts.device && file.facts.fileNumber == facts.fileNumber) {
            refusal = OutputRefusal::IsAnInput;
            error = path + ": is the same file as the " + file.input->role + " " + file.input->path;
            return false;
        }
    }
    return true;
}

// The PNG file of a screen.
bool encodePng(const HandheldScreen& screen, std::vector<uint8_t>& file) {
    const Picture picture = pictureOfHandheldScreen(screen);
    if (!picture.IsValid()) return false;
    // libpng needs this structure zeroed and its version set before the write call.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(SCREEN_WIDTH);
    image.height = png_uint_32(SCREEN_HEIGHT);
    image.format = PNG_FORMAT_RGB;
    // Three times as fast for files at most a sixth larger: an album's
    // screens would otherwise take longer than its build.
    image.flags = PNG_IMAGE_FLAG_FAST;
    // An upper bound, so the buffer cannot turn out too small. `size` goes in as the capacity and
    // comes back as the bytes used, to which the last resize trims the file; after a failure the
    // file is left empty.
    png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
    file.resize(size_t(size));
    // The zero stride means rows packed without padding, 240 * 3 = 720 bytes each, so the raster
    // must hold its pixels that way.
    const bool written = png_image_write_to_memory(&image, file.data(), &size, 0,
                                                   picture.raster().pixels.data(), 0, nullptr) != 0;
    png_image_free(&image);
    file.resize(written ? size_t(size) : 0);
    return written;
}

// Puts encoded screens in place one after another. A non-empty tempPath_ marks a temporary file
// that still has to go: write sets it, clears it after the rename and leaves it set when a later
// step fails, so that the destructor removes the file. The file system and the ScreenFolder are
// held by reference and must outlive the writer.
class ScreenWriter {
public:
    ScreenWriter(FileSystem& fileSystem, const ScreenFolder& folder, uint32_t count)
        : fs_(fileSystem),
          folder_(folder),
          folderWithSeparator_(withSeparator(folder.path)),
          count_(count) {}
    ~ScreenWriter() {
        std::string ignored;
        if (!tempPath_.empty()) fs_.remove(tempPath_, ignored);
    }

    bool createFolder(uint64_t neededBytes, std::string& error) {
        bool exists = false;
        std::string reason;
        const std::string itself = folderItself(folder_.path);
        if (fs_.createFolder(itself, exists, reason)) return true;
        if (exists) {
            // Made meanwhile by someone else: a folder will do as well.
            FileFacts facts;
            if (fs_.examine(itself, facts, reason) && facts.kind == FileKind::Folder)
                return true;
            error = folder_.path + ": is not a folder";
            return false;
        }
        // Making a folder adds an entry to its parent, so the message is worded with the parent as
        // the place.
        error = wordingFor(folder_.path, parentOf(folder_.path)).cannotCreate(reason, neededBytes);
        return false;
    }

    bool write(uint32_t index, const std::vector<uint8_t>& png, const std::vector<KnownFile>& keep,
               std::string& error) {
        const std::string path = folderWithSeparator_ + screenFileName(index);
        const OutputPlan wording = wordingFor(path, folderWithSeparator_);
        // Enough for this screen and those after it, if they are as large.
        const uint64_t neededBytes = uint64_t(png.size()) * (count_ - index);
        std::string reason;
        std::unique_ptr<WritableFile> file = createUnusedFile(
            fs_, folderWithSeparator_ + "_tmp." + screenFileName(index), tempPath_, reason);
        if (!file) {
            error = !reason.empty()
                        ? wording.cannotCreate(reason, neededBytes)
                        : path + ": could not be written (its temporary name and " +
                              std::to_string(ALTERNATIVE_NAMES) + " others are taken)";
            // No file was created, so the destructor must not remove whatever has this name.
            tempPath_.clear();
            return false;
        }
        const bool complete = file->write(png, reason);
        std::string closeReason;
        // Closed even after a failed write. Closing can report an error that writing did not, so
        // both must succeed before the rename; if both fail, the write's reason is told.
        const bool closed = file->close(closeReason);
        if (!complete || !closed) {
            error = wording.cannotWrite(complete ? closeReason : reason, neededBytes);
            return false;
        }
        OutputRefusal refusal = OutputRefusal::None;
        // Checked as late as possible, so a file that took this name while the screen was being
        // written is still seen. Only the message is passed on; the refusal kind is dropped.
        if (!mayReplace(fs_, path, keep, refusal, error)) return false;
        if (!fs_.rename(tempPath_, path, reason)) {
            error = path + ": could not be written (" + reason + ")";
            return false;
        }
        tempPath_.clear();
        return true;
    }

private:
    FileSystem& fs_;
    const ScreenFolder& folder_;
    const std::string folderWithSeparator_;
    const uint32_t count_;
    std::string tempPath_;  // the temporary file in hand, removed at the end
};

}  // namespace

std::string screenFileName(uint32_t index) {
    // Three digits are a minimum: index 999 gives "1000.png". Ten digits, ".png" and the final
    // zero take 15 bytes, so any 32-bit number fits.
    char name[16];
    std::snprintf(name, sizeof name, "%03u.png", unsigned(index + 1));
    return name;
}

bool planScreenFolder(FileSystem& fileSystem, const std::string& path, uint32_t pictures,
                      const std::vector<BuildInput>& inputs, ScreenFolder& folder,
                      OutputRefusal& refusal, std::string& error) {
    folder = ScreenFolder{path, false};
    refusal = OutputRefusal::None;
    FileFacts facts;
    if (!examine(fileSystem, folderItself(path), facts, refusal, error)) return false;
    // Just one level can be made: for a missing "out/shots", "out" must already be a folder. The
    // screen names need no check, as a missing folder holds no files.
    if (facts.kind == FileKind::Missing) {
        const std::string parent = wordingFor(path, parentOf(path)).folderName();
        FileFacts parentFacts;
        if (!examine(fileSystem, parent, parentFacts, refusal, error)) return false;
        if (parentFacts.kind != FileKind::Folder) {
            refusal = OutputRefusal::FolderMissing;
            error = parent + (parentFacts.kind == FileKind::Missing ? ": folder does not exist"
                                                                    : ": is not a folder");
            return false;
        }
        folder.create = true;
        return true;
    }
    if (facts.kind != FileKind::Folder) {
        refusal = OutputRefusal::NotAFile;
        error = path + ": is not a folder";
        return false;
    }
    std::vector<KnownFile> known;
    if (!examineAll(fileSystem, inputs, known, refusal, error)) return false;
    // Stops at the first name that may not be replaced, so `error` tells of that one alone. With
    // no pictures, no name is checked.
    for (uint32_t index = 0; index < pictures && index < uint32_t(MAX_PICTURES); ++index)
        if (!mayReplace(fileSystem, insideFolder(path, screenFileName(index)), known, refusal, error))
            return false;
    return true;
}

bool writeScreens(FileSystem& fileSystem, const ScreenFolder& folder,
                  std::span<const uint8_t> image, const std::vector<BuildInput>& keep,
                  const std::function<bool(uint32_t index, uint32_t count)>& beforeEach,
                  uint32_t& written, std::string& error) {
    written = 0;
    // An empty error is how a caller tells a stop by beforeEach from a failure, so old text must
    // not remain.
    error.clear();
    std::vector<KnownFile> known;
    OutputRefusal refusal = OutputRefusal::None;
    if (!examineAll(fileSystem, keep, known, refusal, error)) return false;
    // An image without pictures succeeds at once: beforeEach is not called and a planned folder is
    // not made.
    const uint32_t count = handheldPictureCount(image);
    ScreenWriter writer(fileSystem, folder, count);
    for (uint32_t index = 0; index < count; ++index) {
        if (beforeEach && !beforeEach(index, count)) return false;
        std::vector<uint8_t> png;
        if (!encodePng(handheldScreenOfImage(image, index), png)) {
            error = insideFolder(folder.path, screenFileName(index)) +
                    ": could not be written (the PNG could not be made)";
            return false;
        }
        // The folder waits for the first PNG, whose size times the count estimates the space
        // needed. If that PNG cannot be made, no empty folder is left behind.
        if (index == 0 && folder.create &&
            !writer.createFolder(uint64_t(png.size()) * count, error))
            return false;
        if (!writer.write(index, png, known, error)) return false;
        ++written;
    }
    return true;
}

}  // namespace picarta
