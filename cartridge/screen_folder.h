#pragma once
// A built cartridge image's pictures as the handheld shows them, one PNG
// file a picture in a folder: "001.png" for the first, "002.png" for the
// second, and so on (picarta-build --screens).
//
// The folder may be missing (it is then created) but its parent must be a
// folder. A screen never replaces one of the build's inputs or its image,
// and is written under a temporary name of its own ("_tmp.001.png") that
// replaces its file only once it is complete, so no half-written PNG is
// ever left. Other files in the folder are left as they are.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "file_system.h"
#include "output_plan.h"

namespace picarta {

struct ScreenFolder {
    std::string path;     // as the user named it
    bool create = false;  // missing when planned; made by writeScreens
};

// "001.png" for picture 0, "002.png" for picture 1, ...
std::string screenFileName(uint32_t index);

// Plans `path` for the screens of up to `pictures` pictures, before any work.
// False with `error`, one line naming the folder or file and what is wrong,
// and `refusal`: the folder is a file (NotAFile), its parent is missing or
// no folder (FolderMissing), a screen's name is one of `inputs` (IsAnInput)
// or a folder, device, pipe or socket (NotAFile), or something could not be
// examined (NotExamined).
bool planScreenFolder(FileSystem& fileSystem, const std::string& path, uint32_t pictures,
                      const std::vector<BuildInput>& inputs, ScreenFolder& folder,
                      OutputRefusal& refusal, std::string& error);

// Writes the screen of every picture of the cartridge image `image` into
// `folder` (240 x 160 RGB, 8 bits a channel, each 5-bit value v widened as
// (v << 3) | (v >> 2)), creating the folder first when planned so. `keep`
// names files that must not be replaced, checked as each screen is written
// (the image just built). `beforeEach(index, count)` is called before each
// picture (for progress); false from it stops. `written` counts the screens
// in place. False with `error` naming the folder or file and what failed,
// or with an empty `error` after a stop; the run's own temporary file is
// gone either way.
bool writeScreens(FileSystem& fileSystem, const ScreenFolder& folder,
                  std::span<const uint8_t> image, const std::vector<BuildInput>& keep,
                  const std::function<bool(uint32_t index, uint32_t count)>& beforeEach,
                  uint32_t& written, std::string& error);

}  // namespace picarta
