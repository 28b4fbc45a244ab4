#pragma once
// Picture files whose headers promise far more pixels than the limit allows,
// a PNG whose image data inflates far past what its header declares, and
// tiny PNGs whose ancillary chunk declares a gigabyte: each must be refused
// before its picture (or the chunk) is allocated. And a valid PNG of few
// bytes that is costly to decode, for the memory a batch of them takes.

#include <cstdint>
#include <string>
#include <vector>

namespace picarta::test {

struct BombFile {
    std::string name;     // file name, e.g. "declared-50000.png"
    std::string decoder;  // the decoder it needs: imaging/*/<decoder>_decoder.cpp
    std::string what;     // one line for reports
    std::vector<uint8_t> bytes;
};

// Every declared side is 50000 pixels or more (2.5 G pixels against the
// limit of MAX_PICTURE_PIXELS), or a chunk declares 1 GiB.
std::vector<BombFile> bombFiles();

// A black 5461 x 18304 RGB PNG (99.96 million pixels, 300 MB decoded) of
// about 290 KB.
std::vector<uint8_t> largeBlackPng();

// A small valid PNG for the probe's baseline memory.
std::vector<uint8_t> smallValidPng();

}  // namespace picarta::test
