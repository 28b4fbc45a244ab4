#pragma once
// The conversion settings every listed picture carries.

#include <array>
#include <cstdint>

namespace picarta {

inline constexpr int SCREEN_WIDTH = 240;
inline constexpr int SCREEN_HEIGHT = 160;

// The value is the index of the label in both label lists.
enum ResizeType : int32_t {
    RESIZE_EXACT = 0,
    RESIZE_FIT = 1,
    RESIZE_FILL_CROP = 2,
};

// The value is passed unchanged to Picture::Resample as its method.
enum ResampleMethod : int32_t {
    RESAMPLE_BILINEAR = 0,
    RESAMPLE_POINT = 1,
    RESAMPLE_BICUBIC = 2,
};

struct PictureSettings {
    ResizeType resizeType = RESIZE_FILL_CROP;
    ResampleMethod resampleMethod = RESAMPLE_BILINEAR;
    uint32_t jpegQuality = 85;  // 1-99
    uint32_t gammaStep = 0;     // 0-99; factor 1 + 0.04 * step, 0 = none
    uint32_t rotate = 1;        // 0 or 1: a quarter turn clockwise
    bool operator==(const PictureSettings&) const = default;
};

inline constexpr PictureSettings FACTORY_SETTINGS{RESIZE_FILL_CROP, RESAMPLE_BILINEAR, 85, 0, 1};

// Labels in value order.
inline constexpr std::array<const char*, 3> RESIZE_LABELS_MAIN{
    "Resize to 240x160", "Resize & keep AR", "Resize, keep AR & crop"};
inline constexpr std::array<const char*, 3> RESIZE_LABELS_OPTIONS{
    "Resize to 240x160", "Resize to fit GBA display and keep aspect ratio",
    "Resize, keep aspect ratio and eventually crop to fill display"};
inline constexpr std::array<const char*, 3> RESAMPLE_LABELS_MAIN{"Bilinear", "Point", "Bicubic"};
inline constexpr std::array<const char*, 3> RESAMPLE_LABELS_OPTIONS{
    "Bilinear Resize (fast, good quality)", "Point Resize (fastest, low quality)",
    "Bicubic Resize (slow, best quality)"};

// Above 99 becomes 99, 0 becomes 1.
uint32_t clampJpegQuality(uint32_t quality);
// Above 99 becomes 99; 0 stays 0.
uint32_t clampGammaStep(uint32_t step);

// The settings a newly added width x height picture gets from the defaults:
// the first four fields copied, rotate set only for a portrait picture when
// the defaults ask for it.
PictureSettings settingsForNewPicture(const PictureSettings& defaults, uint32_t width,
                                      uint32_t height);

}  // namespace picarta
