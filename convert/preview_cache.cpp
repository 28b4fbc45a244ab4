#include "preview_cache.h"

#include <utility>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "utf8_path.h"
#else
#include <sys/stat.h>
#endif

namespace picarta {

#ifdef _WIN32

std::optional<FileStamp> fileStampOf(const std::string& path) {
    // Opened for its attributes only, shared with every other use of it.
    const HANDLE file = ::CreateFileW(pathFromUtf8(path).c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool ok = ::GetFileInformationByHandle(file, &info) != 0;
    ::CloseHandle(file);
    if (!ok || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return std::nullopt;
    auto join = [](DWORD high, DWORD low) { return (uint64_t(high) << 32) | low; };
    FileStamp stamp;
    stamp.length = join(info.nFileSizeHigh, info.nFileSizeLow);
    stamp.modified = int64_t(join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime));
    // A file put back with its old length and time was made later, or is
    // another file altogether.
    stamp.changed = int64_t(join(info.ftCreationTime.dwHighDateTime, info.ftCreationTime.dwLowDateTime));
    stamp.device = info.dwVolumeSerialNumber;
    stamp.inode = join(info.nFileIndexHigh, info.nFileIndexLow);
    return stamp;
}

#else

std::optional<FileStamp> fileStampOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    FileStamp stamp;
    stamp.length = uint64_t(info.st_size);
    stamp.modified = int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    // A file put back with its old length and time still gets a new change
    // time, or is another file altogether.
    stamp.changed = int64_t(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    stamp.device = uint64_t(info.st_dev);
    stamp.inode = uint64_t(info.st_ino);
    return stamp;
}

#endif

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

PreviewCache::PreviewCache(size_t budgetBytes) : budget_(budgetBytes) {}

void PreviewCache::keep(const std::string& path, const FileStamp& stamp,
                        const PictureSettings& settings, PreviewPictures preview) {
    if (!preview.source.IsValid()) return;
    const size_t bytes = sizeof(Kept) + path.size() + rasterBytes(preview.source) +
                         rasterBytes(preview.destination);
    if (bytes > budget_) return;
    Kept kept{path, stamp, settings, std::move(preview), bytes};
    std::lock_guard lock(mutex_);
    if (auto found = byPath_.find(path); found != byPath_.end()) dropLocked(found->second);
    kept_.push_front(std::move(kept));
    byPath_[path] = kept_.begin();
    bytes_ += bytes;
    while (bytes_ > budget_) dropLocked(std::prev(kept_.end()));
}

void PreviewCache::keepDecoded(const std::string& path, uint64_t fileLength,
                               const PictureSettings& settings, Picture decoded) {
    const std::optional<FileStamp> stamp = fileStampOf(path);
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
    if (!sameConversion(kept->settings, settings)) {
        ++misses_;
        return std::nullopt;
    }
    kept_.splice(kept_.begin(), kept_, kept);
    ++hits_;
    return kept->preview;
}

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
