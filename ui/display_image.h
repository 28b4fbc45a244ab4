#pragma once
// Display bitmaps made from our pictures.

#include <wx/bitmap.h>

#include "picture.h"

namespace picarta::ui {

// The picture's pixels one for one, an indexed picture through its palette;
// wxNullBitmap for a picture that is not valid.
wxBitmap makeDisplayBitmap(const Picture& picture);

}  // namespace picarta::ui
