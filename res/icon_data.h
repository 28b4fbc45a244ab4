#pragma once
// The bytes of the icon files res/picarta.ico (128), res/up.ico (130) and
// res/down.ico (131), built into the program.

#include <span>

namespace picarta::res {

extern const std::span<const unsigned char> ICON_picarta;
extern const std::span<const unsigned char> ICON_up;
extern const std::span<const unsigned char> ICON_down;

}  // namespace picarta::res
