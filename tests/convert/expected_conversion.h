#pragma once
// What a build must store for a converted row: the imaging code's own
// conversion and save of the picture, loaded afresh.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "picture.h"
#include "picture_settings.h"
#include "screen_conversion.h"
#include "test_support.h"

namespace picarta::test {

// `scratchPath` is written and removed again.
inline std::vector<uint8_t> expectedConversion(const std::string& source,
                                               const PictureSettings& settings,
                                               const std::string& scratchPath) {
    Picture picture;
    EXPECT_TRUE(picture.Load(source, 0)) << picture.lastError();
    convertToScreen(picture, settings);
    if (picture.GetBpp() != 24) picture.IncreaseBpp(24);
    picture.SetJpegQuality(uint8_t(settings.jpegQuality));
    EXPECT_TRUE(picture.Save(scratchPath, 3)) << picture.lastError();
    std::vector<uint8_t> bytes = readFile(scratchPath);
    std::filesystem::remove(scratchPath);
    return bytes;
}

}  // namespace picarta::test
