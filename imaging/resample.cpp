#include "picture.h"

namespace picarta {

// Placeholder until the resampling rules are written.
bool Picture::Resample(long, long, int) { return false; }

}  // namespace picarta
