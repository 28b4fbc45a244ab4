#pragma once
// What a file's decode will cost, from one read of its first bytes: the time
// (decode_work.h) and the memory (decode_memory.h) that a batch weighs its
// pictures by before any of them is decoded.

#include <cstdint>
#include <string>

#include "decode_memory.h"
#include "file_system.h"
#include "decode_work.h"

namespace picarta {

struct DecodeEstimate {
    uintmax_t work = 0;  // estimatedDecodeWork
    DecodeMemory memory;  // estimatedDecodeMemory
};

// Both estimates for a file of `length` bytes whose bytes `read` gives from
// the start, reading each byte once and no further than one of them needs.
DecodeEstimate estimatedDecode(const ReadNext& read, uintmax_t length);

// The same for the file at UTF-8 `path`, read through `fileSystem`; all 0
// when it cannot be opened or measured.
DecodeEstimate estimatedDecode(FileSystem& fileSystem, const std::string& path);
DecodeEstimate estimatedDecode(const std::string& path);

}  // namespace picarta
