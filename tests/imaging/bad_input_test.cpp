// Hostile and broken JPEG and PNG data: refused without a crash, without a
// word on stdout or stderr, without touching the picture, and before any
// large allocation.
#include <gtest/gtest.h>

#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <new>
#include <random>

#include "allocation_hook.h"
#include "image_fixtures.h"
#include "picture.h"
#include "test_support.h"

namespace picarta {
namespace {

// Lays out a chunk as big-endian length, four type bytes, data and CRC. The length counts the data
// alone, so a 13-byte IHDR stores 0, 0, 0, 13 and fills 25 bytes in all.
std::vector<uint8_t> pngChunk(const char* type, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> chunk;
    const uint32_t length = uint32_t(data.size());
    for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(uint8_t(length >> shift));
    chunk.insert(chunk.end(), type, type + 4);
    chunk.insert(chunk.end(), data.begin(), data.end());
    // The CRC covers the type and the data but not the length, so the sum starts four bytes in,
    // and it is taken before its own bytes are appended.
    const uLong crc = crc32(0, chunk.data() + 4, uInt(chunk.size() - 4));
    for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(uint8_t(crc >> shift));
    return chunk;
}

std::vector<uint8_t> be32(uint32_t v) {
    return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

// An 8-bit RGB PNG of the given declared size whose image data is `raw`
// (filter bytes included) deflated, optionally in several IDAT chunks.
std::vector<uint8_t> rgbPng(uint32_t width, uint32_t height, const std::vector<uint8_t>& raw,
                            int idatChunks = 1, const std::vector<uint8_t>& beforeEnd = {}) {
    // raw is not checked against width and height, which lets a test declare one size and store
    // another.
    std::vector<uint8_t> file{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr = be32(width);
    const std::vector<uint8_t> h = be32(height);
    ihdr.insert(ihdr.end(), h.begin(), h.end());
    // Bit depth 8, colour type 2 (RGB), then compression, filter and interlace methods 0, which
    // brings IHDR to its fixed 13 bytes.
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    const std::vector<uint8_t> header = pngChunk("IHDR", ihdr);
    file.insert(file.end(), header.begin(), header.end());
    // compressBound gives the worst case; compress2 overwrites packedSize with the bytes it used,
    // and the resize drops the slack that would otherwise end up in the IDAT data.
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    EXPECT_EQ(compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 9), Z_OK);
    packed.resize(packedSize);
    // Division rounded up, so the loop makes at most idatChunks pieces: 10 bytes in 3 chunks go as
    // 4, 4 and 2. A zlib stream is never empty, so piece is at least 1 and the loop advances.
    // idatChunks must be above zero.
    const size_t piece = (packed.size() + idatChunks - 1) / idatChunks;
    for (size_t at = 0; at < packed.size(); at += piece) {
        const std::vector<uint8_t> part(packed.begin() + long(at),
                                        packed.begin() + long(std::min(packed.size(), at + piece)));
        const std::vector<uint8_t> idat = pngChunk("IDAT", part);
        file.insert(file.end(), idat.begin(), idat.end());
    }
    file.insert(file.end(), beforeEnd.begin(), beforeEnd.end());
    const std::vector<uint8_t> end = pngChunk("IEND", {});
    file.insert(file.end(), end.begin(), end.end());
    return file;
}

std::vector<uint8_t> sampleJpeg() {
    test::ScratchDir dir;
    Picture picture;
    picture.assign(test::gradientPicture(24, 16), FORMAT_BMP);
    EXPECT_TRUE(picture.Save(dir.file("s.jpg"), FORMAT_JPEG));
    return test::readFile(dir.file("s.jpg"));
}

std::vector<uint8_t> samplePng() {
    test::PngLayout layout;
    layout.width = 9;
    layout.height = 6;
    layout.colourType = 6;  // RGBA
    for (int i = 0; i < 9 * 6 * 4; ++i) layout.samples.push_back(uint16_t(i * 7 % 256));
    return test::encodePng(layout);
}

// Offset of the first byte after the SOS segment.
size_t scanDataStart(const std::vector<uint8_t>& jpeg) {
    // Starts after the two SOI bytes. The walk works as long as the segments before SOS carry a
    // length field; 0 comes back if no SOS is met.
    size_t pos = 2;
    while (pos + 4 <= jpeg.size()) {
        const uint8_t marker = jpeg[pos + 1];
        const size_t length = size_t(jpeg[pos + 2]) << 8 | jpeg[pos + 3];
        // A segment's length counts its own two bytes but not the marker, hence the extra 2. pos
        // moves before the marker test, so SOS gives the position after its header.
        pos += 2 + length;
        if (marker == 0xDA) return pos;
    }
    return 0;
}

// A picture that already holds an image, to show a refused load keeps it.
Picture heldPicture() {
    Picture picture;
    picture.assign(test::gradientPicture(5, 3), FORMAT_TGA);
    return picture;
}

// Builds the held picture afresh and compares type, pixels and size, so the 5 x 3 here must follow
// any change to heldPicture().
bool unchanged(const Picture& picture) {
    const Picture reference = heldPicture();
    return picture.GetType() == FORMAT_TGA && picture.raster().pixels == reference.raster().pixels &&
           picture.GetWidth() == 5 && picture.GetHeight() == 3;
}

using test::Silence;

TEST(BadInput, JpegCutAtEveryLength) {
    const std::vector<uint8_t> whole = sampleJpeg();
    const size_t scanStart = scanDataStart(whole);
    // A result of 0 would mean that no SOS was found, and every length would then count as a cut
    // in the scan, so the test stops here.
    ASSERT_GT(scanStart, 100u);
    Picture full;
    ASSERT_TRUE(full.LoadFromMemory(whole, FORMAT_JPEG));

    // Problems are gathered as strings and reported after finish(), since a failing EXPECT prints
    // to stdout and would mix with the output being watched.
    Silence silence;
    std::vector<std::string> problems;
    for (size_t length = 0; length < whole.size(); ++length) {
        const std::span<const uint8_t> cut(whole.data(), length);
        for (int code : {FORMAT_NONE, FORMAT_JPEG}) {
            Picture picture = heldPicture();
            const bool loaded = picture.LoadFromMemory(cut, code);
            // Cut in the headers: no scan at all, refused. Cut in the scan:
            // libjpeg's picture with the missing part grey. (Cut in the
            // last three bytes of the scan header, which a sequential scan
            // does not use, libjpeg may go either way.)
            const bool inScanTail = length + 3 >= scanStart && length < scanStart;
            // With scanStart at 600, lengths 597 to 599 are let off, 596 must be refused and 600
            // must load. Only this check lets them off; the two below still hold for those
            // lengths.
            if (!inScanTail && loaded != (length >= scanStart))
                problems.push_back("length " + std::to_string(length) + ": loaded " + std::to_string(loaded));
            if (!loaded && (!unchanged(picture) || picture.lastError().empty()))
                problems.push_back("length " + std::to_string(length) + ": picture changed or no reason");
            if (loaded && (picture.GetWidth() != 24 || picture.GetHeight() != 16))
                problems.push_back("length " + std::to_string(length) + ": wrong size");
            // 24 pixels at 16 to an MCU give two MCUs side by side, so x from 16 to 23 is the
            // second. Coefficients of zero decode to the mid level, 128 in R, G and B.
            if (loaded && length == scanStart) {
                // No entropy data: the first MCU decodes from the zero bits
                // libjpeg feeds in, every later one is left grey.
                for (uint32_t y = 0; y < 16; ++y)
                    for (uint32_t x = 16; x < 24; ++x)
                        for (int k = 0; k < 3; ++k)
                            if (picture.raster().row(y)[3 * x + k] != 128)
                                problems.push_back("no scan data: second MCU not grey");
            }
            if (loaded && length == whole.size() - 2 && picture.raster().pixels != full.raster().pixels)
                problems.push_back("only EOI missing: pixels differ");
        }
    }
    EXPECT_EQ(silence.finish(), "");
    // front() is evaluated only when the check fails, so it is never called on an empty vector.
    EXPECT_TRUE(problems.empty()) << problems.size() << " problems, first: " << problems.front();
}

TEST(BadInput, PngCutAtEveryLength) {
    const std::vector<uint8_t> whole = samplePng();
    Silence silence;
    std::vector<size_t> accepted;
    bool keptPicture = true;
    // Unlike a JPEG, a cut PNG must be refused at every length, even when only its last byte is
    // missing. The whole file is loaded separately below.
    for (size_t length = 0; length < whole.size(); ++length) {
        for (int code : {FORMAT_NONE, FORMAT_PNG}) {
            Picture picture = heldPicture();
            if (picture.LoadFromMemory(std::span<const uint8_t>(whole.data(), length), code))
                accepted.push_back(length);
            else
                keptPicture = keptPicture && unchanged(picture) && !picture.lastError().empty();
        }
    }
    Picture picture;
    EXPECT_TRUE(picture.LoadFromMemory(whole, FORMAT_PNG));
    EXPECT_EQ(silence.finish(), "");
    EXPECT_TRUE(accepted.empty()) << "accepted a file cut to " << accepted.front() << " bytes";
    EXPECT_TRUE(keptPicture);
}

TEST(BadInput, EmptyGarbageAndDamagedData) {
    std::mt19937 random(20261222);
    // prefix is taken by value and grown, leaving the two start sequences as they were. The
    // generator is shared and its seed fixed, so the noise bytes repeat from run to run but depend
    // on the order of the cases.
    auto noise = [&](size_t n, std::vector<uint8_t> prefix) {
        while (prefix.size() < n) prefix.push_back(uint8_t(random()));
        return prefix;
    };
    const std::vector<uint8_t> jpegStart{0xFF, 0xD8, 0xFF};
    const std::vector<uint8_t> pngSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } refused[] = {
        {"empty", {}},
        {"one byte", {0xFF}},
        {"SOI only", {0xFF, 0xD8}},
        {"SOI and EOI", {0xFF, 0xD8, 0xFF, 0xD9}},
        {"PNG signature only", pngSignature},
        {"noise", noise(4096, {})},
        {"noise after SOI", noise(4096, jpegStart)},
        {"noise after the PNG signature", noise(4096, pngSignature)},
        {"text", {'h', 'e', 'l', 'l', 'o', '\n'}},
    };
    Silence silence;
    for (const auto& c : refused) {
        Picture picture = heldPicture();
        EXPECT_FALSE(picture.LoadFromMemory(c.bytes, FORMAT_NONE, "bad.bin")) << c.name;
        EXPECT_TRUE(unchanged(picture)) << c.name;
        // rfind with position 0 can match only at the start, so this checks that the name given to
        // the load leads the reason.
        EXPECT_EQ(picture.lastError().rfind("bad.bin: ", 0), 0u) << c.name;
    }
    // Damage single bytes all over valid files: a whole picture (the
    // damage told for a JPEG libjpeg mended) or a refusal with a reason that
    // leaves the picture alone; both happen somewhere.
    for (const std::vector<uint8_t>& sample : {sampleJpeg(), samplePng()}) {
        std::map<test::DecodeOutcome, int> outcomes;
        // Each third byte gets three values in turn. The XOR with 0x5A cannot leave the byte as it
        // was, while 0x00 or 0xFF may equal it, and that copy is then the valid file.
        for (size_t at = 0; at < sample.size(); at += 3) {
            for (uint8_t value : {uint8_t(0x00), uint8_t(0xFF), uint8_t(sample[at] ^ 0x5A)}) {
                std::vector<uint8_t> damaged = sample;
                damaged[at] = value;
                Picture picture = heldPicture();
                const bool loaded = picture.LoadFromMemory(damaged, FORMAT_NONE);
                const test::DecodeOutcome outcome = test::outcomeOf(loaded, picture);
                ++outcomes[outcome];
                if (outcome == test::DecodeOutcome::Refused) {
                    EXPECT_TRUE(unchanged(picture));
                }
            }
        }
        EXPECT_GT(outcomes[test::DecodeOutcome::Refused], 0);
        EXPECT_GT(outcomes[test::DecodeOutcome::Decoded] + outcomes[test::DecodeOutcome::Damaged], 0);
    }
    EXPECT_EQ(silence.finish(), "");
}

TEST(BadInput, HugeDeclaredSizesAreRefusedBeforeAllocating) {
    // A PNG header of 100000 x 100000 with a few bytes of image data, and a
    // JPEG whose frame says 65000 x 65000.
    std::vector<uint8_t> jpeg = sampleJpeg();
    // Walks the segments from the one after SOI; pos + 9 < size keeps the size fields, up to pos +
    // 8, in bounds. 0xC0 is the baseline frame header: marker, length, precision, then height and
    // width in two bytes each.
    for (size_t pos = 2; pos + 9 < jpeg.size();) {
        if (jpeg[pos + 1] == 0xC0) {
            jpeg[pos + 5] = 65000 >> 8, jpeg[pos + 6] = 65000 & 0xFF;  // height
            jpeg[pos + 7] = 65000 >> 8, jpeg[pos + 8] = 65000 & 0xFF;  // width
            break;
        }
        pos += 2 + (size_t(jpeg[pos + 2]) << 8 | jpeg[pos + 3]);
    }
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"PNG", rgbPng(100000, 100000, std::vector<uint8_t>(1000, 0))},
        {"JPEG", jpeg},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Picture picture;
        Silence silence;
        const auto start = std::chrono::steady_clock::now();
        // The maximum is cleared before tracking starts and tracking stops right after the load,
        // so the test's own buffers do not count. As 24-bit pixels the PNG would need 30 GB and
        // the JPEG about 12.7 GB, against a bound of 1 MiB.
        test::gLargestAllocation = 0;
        test::gTrackAllocations = true;
        const bool loaded = picture.LoadFromMemory(c.bytes, FORMAT_NONE, "huge");
        test::gTrackAllocations = false;
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(silence.finish(), "");
        EXPECT_FALSE(loaded);
        EXPECT_NE(picture.lastError().find("over the limit"), std::string::npos) << picture.lastError();
        EXPECT_LT(test::gLargestAllocation.load(), size_t(1) << 20);
        EXPECT_LT(took, test::timeLimit(std::chrono::seconds(1)));
    }
}

TEST(BadInput, PngImageDataMustMatchTheDeclaredSize) {
    const uint32_t side = 16;
    // One filter byte and 48 colour bytes make 49, so the exact data is 784 bytes and one row less
    // is 735. Zeros read as filter type 0 and black pixels.
    const size_t rowBytes = 1 + 3 * side;
    const struct {
        const char* name;
        size_t rawBytes;
        int idatChunks;
        bool valid;
        std::vector<uint8_t> beforeEnd = {};
    } cases[] = {
        {"exact", rowBytes * side, 1, true},
        {"exact in many IDAT chunks", rowBytes * side, 7, true},
        {"one row short", rowBytes * (side - 1), 1, false},
        // What follows the image data plays no part in the picture.
        {"damaged text after the image", rowBytes * side, 1, true,
         {0, 0, 0, 4, 't', 'E', 'X', 't', 'a', 'b', 'c', 'd', 0, 0, 0, 0}},
        // 16 MiB of zeros in about 16 KiB of file: only the declared rows
        // are inflated before the surplus is noticed.
        {"inflates far beyond the declared size", size_t(16) << 20, 3, false},
    };
    Silence silence;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The raw rows, 16 MiB in the last case, are built before tracking is switched on, so they
        // do not count towards the 1 MiB bound.
        const std::vector<uint8_t> file = rgbPng(side, side, std::vector<uint8_t>(c.rawBytes, 0), c.idatChunks, c.beforeEnd);
        Picture picture;
        test::gLargestAllocation = 0;
        test::gTrackAllocations = true;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(picture.LoadFromMemory(file, FORMAT_NONE), c.valid) << picture.lastError();
        const auto took = std::chrono::steady_clock::now() - start;
        test::gTrackAllocations = false;
        EXPECT_LT(test::gLargestAllocation.load(), size_t(1) << 20);
        EXPECT_LT(took, test::timeLimit(std::chrono::seconds(2)));
    }
    EXPECT_EQ(silence.finish(), "");
}

}  // namespace
}  // namespace picarta
