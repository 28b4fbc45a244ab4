/*
 * Keeps previews in a list ordered by use, with a map from path to list position so that a lookup
 * needs no scan. The list, the map and the byte total change together under one mutex. keepDecoded
 * stamps the file and builds the preview before keep takes the lock; find reads no file and relies
 * on the stamp its caller passes.
 */
#include "preview_cache.h"

#include <utility>

namespace picarta {

std::optional<FileStamp> fileStampOf(const std::string& path, FileSystem& fileSystem) {
    FileFacts facts;
    std::string ignored;
    if (!fileSystem.examine(path, facts, ignored) || facts.kind != FileKind::Regular)
        return std::nullopt;
    FileStamp stamp;
    stamp.length = facts.length;
    stamp.modified = facts.modified;
    // A file put back with its old length and time still gets a new change
    // time, or is another file altogether.
    stamp.changed = facts.changed;
    stamp.device = facts.device;
    stamp.inode = facts.fileNumber;
    return stamp;
}

namespace {

size_t rasterBytes(const Picture& picture) {
    const RasterImage& raster = picture.raster();
    return raster.pixels.size() + raster.alpha.size() + raster.palette.size() * sizeof(PaletteEntry);
}

// The settings that make a preview what it is: all but the JPEG quality.
bool sameConversion(const PictureSettings& a, const PictureSettings& b) {
    return a.resizeType == b.resizeType && a.resampleMethod == b.resampleMethod &&
           a.gammaStep == b.gammaStep && a.rotate == b.rotate;
}

}  // namespace

PreviewCache::PreviewCache(size_t budgetBytes, FileSystem& fileSystem)
    : budget_(budgetBytes), fileSystem_(fileSystem) {}

void PreviewCache::keep(const std::string& path, const FileStamp& stamp,
                        const PictureSettings& settings, PreviewPictures preview) {
    if (!preview.source.IsValid()) return;
    // Measured before the move below empties `preview`. The map's own node and key are not
    // counted.
    const size_t bytes = sizeof(Kept) + path.size() + rasterBytes(preview.source) +
                         rasterBytes(preview.destination);
    if (bytes > budget_) return;
    Kept kept{path, stamp, settings, std::move(preview), bytes};
    std::lock_guard lock(mutex_);
    // The old entry's bytes leave the total before the new ones are added, so a replaced path is
    // not counted twice.
    if (auto found = byPath_.find(path); found != byPath_.end()) dropLocked(found->second);
    kept_.push_front(std::move(kept));
    byPath_[path] = kept_.begin();
    // The new entry is at the front and fits the budget alone, so eviction from the back stops
    // before it: with a budget of 100, adding 50 to 60 gives 110, and dropping the 60 leaves 50.
    bytes_ += bytes;
    while (bytes_ > budget_) dropLocked(std::prev(kept_.end()));
}

void PreviewCache::keepDecoded(const std::string& path, uint64_t fileLength,
                               const PictureSettings& settings, Picture decoded) {
    const std::optional<FileStamp> stamp = fileStampOf(path, fileSystem_);
    if (!stamp || stamp->length != fileLength) return;
    keep(path, *stamp, settings, previewOfDecoded(std::move(decoded), settings));
}

std::optional<PreviewPictures> PreviewCache::find(const std::string& path, const FileStamp& stamp,
                                                  const PictureSettings& settings) {
    std::lock_guard lock(mutex_);
    const auto found = byPath_.find(path);
    if (found == byPath_.end()) {
        ++misses_;
        return std::nullopt;
    }
    const auto kept = found->second;
    if (kept->stamp != stamp) {
        dropLocked(kept);
        ++misses_;
        return std::nullopt;
    }
    // The file is unchanged, so the entry stays for a return to its settings until a keep replaces
    // it.
    if (!sameConversion(kept->settings, settings)) {
        ++misses_;
        return std::nullopt;
    }
    // Splicing relinks the node without moving it, so the iterator in byPath_ stays valid.
    kept_.splice(kept_.begin(), kept_, kept);
    ++hits_;
    return kept->preview;
}

// The caller holds mutex_. The list node goes last because the map's erase still reads its path.
void PreviewCache::dropLocked(std::list<Kept>::iterator kept) {
    bytes_ -= kept->bytes;
    byPath_.erase(kept->path);
    kept_.erase(kept);
}

size_t PreviewCache::bytesKept() const {
    std::lock_guard lock(mutex_);
    return bytes_;
}

size_t PreviewCache::previewsKept() const {
    std::lock_guard lock(mutex_);
    return kept_.size();
}

size_t PreviewCache::hits() const {
    std::lock_guard lock(mutex_);
    return hits_;
}

size_t PreviewCache::misses() const {
    std::lock_guard lock(mutex_);
    return misses_;
}

}  // namespace picarta
