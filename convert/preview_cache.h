#pragma once
// Previews kept for the pictures of the list, so that a click on a row can
// show its preview at once instead of decoding the file again. A batch add
// fills it from the decodes it makes anyway; every fresh preview goes in too.
//
// A kept preview is given out only for the file as it was when it was read
// (same length, modification time, change time and file identity) and for
// the settings it was made with, the JPEG quality aside (it plays no part in
// a preview). Within a memory budget, the previews used least recently go
// first. Safe to use from several threads.
//
// Only the converted picture is kept, never what the handheld will show of
// it: that depends on the quality too, and is made afresh from the kept
// picture each time (handheld_view.h).

#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "file_system.h"
#include "picture.h"
#include "picture_settings.h"
#include "preview.h"

namespace picarta {

// What tells one version of a file from another without reading it.
struct FileStamp {
    uint64_t length = 0;
    int64_t modified = 0;  // in the system's own unit and epoch
    int64_t changed = 0;   // inode change time; creation time on Windows
    uint64_t device = 0;   // with `inode`: which file it is
    uint64_t inode = 0;
    bool operator==(const FileStamp&) const = default;
};

// The stamp of the regular file at `path` (UTF-8), as `fileSystem` examines
// it; nothing when there is none or it cannot be examined.
std::optional<FileStamp> fileStampOf(const std::string& path,
                                     FileSystem& fileSystem = realFileSystem());

inline constexpr size_t PREVIEW_CACHE_BYTES = size_t(64) * 1024 * 1024;

class PreviewCache {
public:
    // The files of kept previews are examined through `fileSystem`.
    explicit PreviewCache(size_t budgetBytes = PREVIEW_CACHE_BYTES,
                          FileSystem& fileSystem = realFileSystem());
    PreviewCache(const PreviewCache&) = delete;
    PreviewCache& operator=(const PreviewCache&) = delete;

    // Keeps `preview`, made with `settings` from the file at `path` as
    // `stamp` describes it (taken before the file was read), in place of any
    // preview kept for that path. A preview of a file that did not load, or
    // one larger than the whole budget, is not kept.
    void keep(const std::string& path, const FileStamp& stamp, const PictureSettings& settings,
              PreviewPictures preview);
    // Makes the preview of `decoded`, just loaded from the file at `path`,
    // which was `fileLength` bytes long, with `settings`, and keeps it, unless
    // the file has changed its length since (it was written meanwhile).
    void keepDecoded(const std::string& path, uint64_t fileLength, const PictureSettings& settings,
                     Picture decoded);
    // The preview kept for `path` when it was made from the file as `stamp`
    // describes it now, with `settings`; it becomes the most recently used.
    // A preview of another version of the file is dropped.
    std::optional<PreviewPictures> find(const std::string& path, const FileStamp& stamp,
                                        const PictureSettings& settings);

    size_t bytesKept() const;
    size_t previewsKept() const;
    // How many finds gave a preview, and how many did not.
    size_t hits() const;
    size_t misses() const;

private:
    struct Kept {
        std::string path;
        FileStamp stamp;
        PictureSettings settings;
        PreviewPictures preview;
        size_t bytes = 0;
    };
    void dropLocked(std::list<Kept>::iterator kept);

    const size_t budget_;
    FileSystem& fileSystem_;
    mutable std::mutex mutex_;
    std::list<Kept> kept_;  // most recently used first
    std::unordered_map<std::string, std::list<Kept>::iterator> byPath_;
    size_t bytes_ = 0;
    size_t hits_ = 0;
    size_t misses_ = 0;
};

}  // namespace picarta
