#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "picture.h"
#include "test_support.h"
#include "utf8_path.h"

namespace picarta {
namespace {

std::string utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// A 1 x 1 24-bit BMP: a real picture once its decoder exists, plain bytes before.
std::vector<uint8_t> tinyBmp() {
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
    const bool loaded = fromFile.Load(utf8(file), FORMAT_NONE);
    Picture fromMemory;
    const bool decoded = fromMemory.LoadFromMemory(bytes, FORMAT_NONE, utf8(file));
    // Reading the file must give exactly what decoding its bytes gives.
    EXPECT_EQ(loaded, decoded);
    EXPECT_EQ(fromFile.lastError(), fromMemory.lastError());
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
        EXPECT_FALSE(picture.Load(utf8(c.path), FORMAT_NONE));
        // The system's own reason may follow.
        EXPECT_EQ(picture.lastError().rfind(utf8(c.path) + ": " + c.reason, 0), 0u)
            << picture.lastError();
    }
}

// What Save and the cartridge writer rely on: the file gets exactly the name
// asked for, not one mangled through a code page, and reads back.
TEST(Utf8Path, WritesAndReadsBackUnderTheExactName) {
    test::ScratchDir scratch;
    const std::u8string leaf = u8"写真-ж-ü.jpg";
    const std::string name = utf8(scratch.path() / std::filesystem::path(leaf));
    const std::string text = "picarta";

    FILE* out = openUtf8(name, "wb");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::fwrite(text.data(), 1, text.size(), out), text.size());
    std::fclose(out);

    std::vector<std::string> entries;
    for (const auto& entry : std::filesystem::directory_iterator(scratch.path()))
        entries.push_back(utf8(entry.path().filename()));
    EXPECT_EQ(entries, std::vector<std::string>{utf8(leaf)});

    FILE* in = openUtf8(name, "rb");
    ASSERT_NE(in, nullptr);
    std::string back(text.size() + 1, '\0');
    back.resize(std::fread(back.data(), 1, back.size(), in));
    std::fclose(in);
    EXPECT_EQ(back, text);
    EXPECT_EQ(std::filesystem::file_size(pathFromUtf8(name)), text.size());
    EXPECT_EQ(openUtf8(name + ".missing", "rb"), nullptr);
}

}  // namespace
}  // namespace picarta
