/*
 * Writes a hand-built bitmap into a scratch folder under names that mix several scripts, then
 * loads it once by path and once from the same bytes in memory. The two results are compared with
 * each other, so a fault in path handling stands apart from what the decoder makes of the bytes. A
 * folder and an absent file must then be refused with messages that begin with the UTF-8 path.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "picture.h"
#include "test_support.h"
#include "utf8_path.h"

namespace picarta {
namespace {

// A 1 x 1 24-bit BMP.
std::vector<uint8_t> tinyBmp() {
    // 14 bytes of file header, 40 of info header and one row of 3 bytes padded to 4 make 58;
    // fields not set below stay 0.
    std::vector<uint8_t> bytes(58, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(v >> (8 * i));
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(2, 58);
    put32(10, 54);
    put32(14, 40);
    put32(18, 1);
    put32(22, 1);
    bytes[26] = 1;
    bytes[28] = 24;
    put32(34, 4);
    bytes[54] = 0x30;  // blue, green, red
    bytes[55] = 0x20;
    bytes[56] = 0x10;
    return bytes;
}

// Names outside any single narrow code page: on Windows they only open
// through wide-character calls.
TEST(PicturePath, OpensFilesWhoseNamesAreNotInTheNarrowCodePage) {
    test::ScratchDir scratch;
    const std::filesystem::path folder = scratch.path() / std::filesystem::path(u8"фото 写真 ñ");
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    const std::filesystem::path file = folder / std::filesystem::path(u8"кадр-τ.bmp");
    const std::vector<uint8_t> bytes = tinyBmp();
    {
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        ASSERT_TRUE(out.good());
    }

    Picture fromFile;
    const bool loaded = fromFile.Load(utf8Of(file), FORMAT_NONE);
    Picture fromMemory;
    const bool decoded = fromMemory.LoadFromMemory(bytes, FORMAT_NONE, utf8Of(file));
    // Reading the file must give exactly what decoding its bytes gives.
    EXPECT_EQ(loaded, decoded);
    EXPECT_EQ(fromFile.lastError(), fromMemory.lastError());
    // Two loads that failed alike would also compare equal, so a failure to open is ruled out
    // separately.
    EXPECT_EQ(fromFile.lastError().find("cannot be opened"), std::string::npos);
    EXPECT_EQ(fromFile.GetWidth(), fromMemory.GetWidth());

    struct Case {
        std::filesystem::path path;
        const char* reason;
    } refused[] = {
        {folder, "is not a file"},
        {folder / std::filesystem::path(u8"нет.bmp"), "cannot be opened"},
    };
    for (const Case& c : refused) {
        Picture picture;
        EXPECT_FALSE(picture.Load(utf8Of(c.path), FORMAT_NONE));
        // The system's own reason may follow.
        EXPECT_EQ(picture.lastError().rfind(utf8Of(c.path) + ": " + c.reason, 0), 0u)
            << picture.lastError();
    }
}

}  // namespace
}  // namespace picarta
