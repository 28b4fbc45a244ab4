#pragma once
// Picture files whose headers promise far more pixels than the limit allows,
// and a PNG whose image data inflates far past what its header declares:
// each must be refused before its picture is allocated.

#include <cstdint>
#include <string>
#include <vector>

namespace picarta::test {

struct BombFile {
    std::string name;     // file name, e.g. "declared-50000.png"
    std::string decoder;  // the decoder file it needs: imaging/<decoder>_decoder.cpp
    std::string what;     // one line for reports
    std::vector<uint8_t> bytes;
};

// Every declared side is 50000 pixels or more (2.5 G pixels against the
// limit of MAX_PICTURE_PIXELS).
std::vector<BombFile> bombFiles();

// A small valid PNG for the probe's baseline memory.
std::vector<uint8_t> smallValidPng();

}  // namespace picarta::test
