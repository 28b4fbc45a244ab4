#pragma once
// Fitting one picture to the handheld's 240 x 160 screen.

#include "picture.h"
#include "picture_settings.h"

namespace picarta {

// Converts `picture` in place by `settings`: raise to 24 bits, the quarter
// turn when settings.rotate is set, the resize of settings.resizeType with
// settings.resampleMethod, then gamma for a non-zero settings.gammaStep.
// jpegQuality is not read. A step that refuses leaves the picture as the
// step before left it, and the remaining steps still run; a picture that is
// not valid passes unchanged.
void convertToScreen(Picture& picture, const PictureSettings& settings);

// The factor for a gamma step: 1 + 0.04 * step in double, rounded to float.
float gammaForStep(uint32_t gammaStep);

}  // namespace picarta
