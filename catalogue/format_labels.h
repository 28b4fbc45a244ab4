#pragma once
// The "Format" column text of a listed picture.

namespace picarta {

// "bmp", "gif", "jpg", "png", "tif", "tga", "pcx", "wmf" for their decoder's
// format code; "unknown" for ICO, WBMP and any other code.
const char* formatLabelForCode(int formatCode);

}  // namespace picarta
