// The threaded decode of progressive and sequential JPEGs against the usual
// decode: the same rows in the same order, or declined before the sink sees
// a row.

#include "jpeg_threaded_decode.h"

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

#include "decoders.h"
#include "image_fixtures.h"
#include "jpeg_errors.h"
#include "jpeg_progressive_scans.h"
#include "jpeg_rows.h"
#include "jpeg_stream_layout.h"
#include "raster.h"

namespace picarta {
namespace {

#define PICARTA_TEXT_OF(x) #x
#define PICARTA_TEXT(x) PICARTA_TEXT_OF(x)

// For a failure's message: the libjpeg our own rows were held to. They
// reproduce libjpeg-turbo's arithmetic, so a libjpeg that makes other pixels
// fails here, and the message says which one it was: the headers built
// against, and what the linked library itself says it is.
const std::string& linkedLibjpeg() {
    static const std::string text = [] {
        jpeg_error_mgr errors;
        jpeg_decompress_struct cinfo{};
        cinfo.err = jpeg_std_error(&errors);
        auto message = [&](int code) {
            char buffer[JMSG_LENGTH_MAX];
            errors.msg_code = code;
            errors.format_message(reinterpret_cast<j_common_ptr>(&cinfo), buffer);
            return std::string(buffer);
        };
#ifdef LIBJPEG_TURBO_VERSION
        const std::string headers = "libjpeg-turbo " PICARTA_TEXT(LIBJPEG_TURBO_VERSION);
#else
        const std::string headers = "libjpeg " PICARTA_TEXT(JPEG_LIB_VERSION);
#endif
        return "unlike the linked libjpeg's (built with the headers of " + headers +
               "; the library says \"" + message(JMSG_VERSION) + "\", \"" +
               message(JMSG_COPYRIGHT) + "\")";
    }();
    return text;
}

// How the scans of a stream are laid out.
enum class Script {
    libjpeg,           // jpeg_simple_progression: DC and AC in successive approximation
    spectralOnly,      // each coefficient band once, at full precision
    separateDc,        // luma DC alone and refined later, chroma DC in one scan
    refinementMissing, // the luma AC never refined to full precision
    acLeftOut,         // luma coefficients 41-63 in no scan
    // The luma AC in two bands refined apart (two chains at once on the same
    // blocks), two refinements deep; the DC refined per component after an
    // interleaved first scan.
    bandsRefinedApart,
};

struct Encoding {
    int components = 3;
    int lumaH = 2, lumaV = 2;  // chroma 1 x 1
    Script script = Script::libjpeg;
    unsigned restartInterval = 0;
    bool optimize = false;
    bool arithmetic = false;
    bool progressive = true;
    bool scanPerComponent = false;  // sequential: each component in a scan of its own
    bool rgb = false;  // colour stored as red, green, blue (an Adobe marker says so)
};

// Shading, hard edges and grain, so that every band of coefficients counts.
std::vector<uint8_t> testPixels(uint32_t width, uint32_t height, int channels) {
    std::vector<uint8_t> pixels(size_t(width) * height * size_t(channels));
    uint32_t noise = 12345;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            for (int k = 0; k < channels; ++k) {
                noise = noise * 1103515245u + 12345u;
                const uint32_t edge = ((x / 37 + y / 23 + uint32_t(k)) % 3 == 0) ? 90 : 0;
                const uint32_t value = (x * (3 + uint32_t(k)) + y * 2) % 160 + edge + (noise >> 28);
                pixels[(size_t(y) * width + x) * size_t(channels) + size_t(k)] = uint8_t(value);
            }
    return pixels;
}

std::vector<test::JpegScan> scanScript(const Encoding& e) {
    auto scan = [](std::vector<int> components, int ss, int se, int ah, int al) {
        return test::JpegScan{std::move(components), ss, se, ah, al};
    };
    const bool grey = e.components == 1;
    std::vector<test::JpegScan> scans;
    switch (e.script) {
    case Script::libjpeg:
        break;
    case Script::spectralOnly:
        scans.push_back(grey ? scan({0}, 0, 0, 0, 0) : scan({0, 1, 2}, 0, 0, 0, 0));
        scans.push_back(scan({0}, 1, 5, 0, 0));
        scans.push_back(scan({0}, 6, 63, 0, 0));
        if (!grey) scans.push_back(scan({1}, 1, 63, 0, 0)), scans.push_back(scan({2}, 1, 63, 0, 0));
        break;
    case Script::separateDc:
        scans.push_back(scan({0}, 0, 0, 0, 1));
        if (!grey) scans.push_back(scan({1, 2}, 0, 0, 0, 0));
        scans.push_back(scan({0}, 1, 63, 0, 0));
        if (!grey) scans.push_back(scan({2}, 1, 63, 0, 0)), scans.push_back(scan({1}, 1, 63, 0, 0));
        scans.push_back(scan({0}, 0, 0, 1, 0));
        break;
    case Script::bandsRefinedApart:
        scans.push_back(scan({0, 1, 2}, 0, 0, 0, 1));
        scans.push_back(scan({0}, 1, 5, 0, 2));
        scans.push_back(scan({0}, 6, 63, 0, 2));
        scans.push_back(scan({2}, 1, 63, 0, 1));
        scans.push_back(scan({0}, 6, 63, 2, 1));
        scans.push_back(scan({0}, 1, 5, 2, 1));
        scans.push_back(scan({1}, 1, 63, 0, 0));
        scans.push_back(scan({0}, 1, 5, 1, 0));
        scans.push_back(scan({0}, 6, 63, 1, 0));
        scans.push_back(scan({2}, 1, 63, 1, 0));
        for (int c = 0; c < 3; ++c) scans.push_back(scan({c}, 0, 0, 1, 0));
        break;
    case Script::refinementMissing:
        scans.push_back(grey ? scan({0}, 0, 0, 0, 0) : scan({0, 1, 2}, 0, 0, 0, 0));
        scans.push_back(scan({0}, 1, 63, 0, 1));
        if (!grey) scans.push_back(scan({1}, 1, 63, 0, 0)), scans.push_back(scan({2}, 1, 63, 0, 0));
        break;
    case Script::acLeftOut:
        scans.push_back(grey ? scan({0}, 0, 0, 0, 0) : scan({0, 1, 2}, 0, 0, 0, 0));
        scans.push_back(scan({0}, 1, 40, 0, 0));
        if (!grey) scans.push_back(scan({1}, 1, 63, 0, 0)), scans.push_back(scan({2}, 1, 63, 0, 0));
        break;
    }
    return scans;
}

std::vector<uint8_t> encode(uint32_t width, uint32_t height, const Encoding& e) {
    test::JpegLayout layout;
    layout.width = width;
    layout.height = height;
    layout.components = e.components;
    layout.inColourSpace = e.components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    if (e.rgb) {
        layout.jpegColourSpace = JCS_RGB;
        layout.jfif = false;  // a JFIF marker would say YCbCr
    }
    layout.quality = 85;
    if (e.components == 3) {
        layout.lumaH = e.lumaH;
        layout.lumaV = e.lumaV;
    }
    layout.restartInterval = e.restartInterval;
    layout.optimize = e.optimize;
    layout.arithmetic = e.arithmetic;
    if (e.progressive) layout.scans = scanScript(e);
    if (e.scanPerComponent)
        for (int c = 0; c < e.components; ++c) layout.scans.push_back(test::JpegScan{{c}, 0, 63, 0, 0});
    layout.progressive = e.progressive && layout.scans.empty();
    layout.samples = testPixels(width, height, e.components);
    return test::encodeJpeg(layout);
}

// Keeps every row and checks that they come top first, each once.
class CollectingSink final : public JpegRowSink {
public:
    bool begin(const JpegRowsInfo& info, std::string&) override {
        info_ = info;
        stride_ = size_t(info.width) * (info.grey ? 1 : 3);
        pixels.assign(stride_ * info.height, 0);
        next = 0;
        return true;
    }
    void place(uint32_t first, uint32_t count, uint8_t** rows) override {
        EXPECT_EQ(first, next) << "rows out of order";
        EXPECT_LE(count, 16u);
        for (uint32_t i = 0; i < count; ++i) rows[i] = pixels.data() + (first + i) * stride_;
    }
    void take(uint32_t first, uint32_t count) override {
        EXPECT_EQ(first, next);
        next = first + count;
    }
    const JpegRowsInfo& info() const { return info_; }

    std::vector<uint8_t> pixels;
    uint32_t next = 0;

private:
    JpegRowsInfo info_;
    size_t stride_ = 0;
};

// Runs `read(cinfo)` on a libjpeg decompressor that has read `stream`'s
// header; false when libjpeg fails on the way. No object with a destructor
// may live in `read` across a libjpeg call: a failure jumps out of it.
template <class Read>
bool readWithLibjpeg(const std::vector<uint8_t>& stream, Read read) {
    jpeg_decompress_struct cinfo{};
    JpegErrorManager errors;
    cinfo.err = installJpegErrors(errors);
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, stream.data(), static_cast<unsigned long>(stream.size()));
    jpeg_read_header(&cinfo, TRUE);
    read(cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// libjpeg's own rows of `stream`, grey or RGB as its header says.
CollectingSink libjpegDecode(const std::vector<uint8_t>& stream) {
    CollectingSink sink;
    std::string error;
    const bool read = readWithLibjpeg(stream, [&](jpeg_decompress_struct& cinfo) {
        cinfo.out_color_space = cinfo.jpeg_color_space == JCS_GRAYSCALE ? JCS_GRAYSCALE : JCS_RGB;
        jpeg_start_decompress(&cinfo);
        JpegRowsInfo info;
        info.width = cinfo.output_width;
        info.height = cinfo.output_height;
        info.grey = cinfo.out_color_space == JCS_GRAYSCALE;
        sink.begin(info, error);
        while (cinfo.output_scanline < cinfo.output_height) {
            const uint32_t first = cinfo.output_scanline;
            uint8_t* row = nullptr;
            sink.place(first, 1, &row);
            jpeg_read_scanlines(&cinfo, &row, 1);
            sink.take(first, 1);
        }
        jpeg_finish_decompress(&cinfo);
    });
    EXPECT_TRUE(read);
    EXPECT_EQ(sink.next, sink.info().height);
    return sink;
}

ThreadedDecode threadedDecode(const std::vector<uint8_t>& stream, const JpegRowsInfo& info,
                              unsigned threads, CollectingSink& sink, bool rgb = false) {
    std::string error;
    sink.begin(info, error);
    const J_COLOR_SPACE space = info.grey ? JCS_GRAYSCALE : rgb ? JCS_RGB : JCS_YCbCr;
    const ThreadedDecode result = decodeJpegOnThreads(stream, info, space, info.grey ? JCS_GRAYSCALE : JCS_RGB,
                                                      sink, threads, error);
    EXPECT_NE(result, ThreadedDecode::failed) << error;
    return result;
}

struct SameRowsCase {
    const char* name;
    uint32_t width, height;
    Encoding encoding;
    // Our own code makes the rows, so one thread takes it too; else libjpeg
    // makes the bands, which only pays on several threads and from 2
    // megapixels (so these cases are that large).
    bool ownRows = true;
};

Encoding with(Encoding e, Script script) {
    e.script = script;
    return e;
}
Encoding sampled(int h, int v) {
    Encoding e;
    e.lumaH = h;
    e.lumaV = v;
    return e;
}
Encoding grey() {
    Encoding e;
    e.components = 1;
    return e;
}
Encoding storedAsRgb() {
    Encoding e;
    e.lumaH = e.lumaV = 1;
    e.rgb = true;
    return e;
}
Encoding restartsAndOwnTables(Encoding e) {
    e.restartInterval = 7;
    e.optimize = true;
    return e;
}

const SameRowsCase SAME_ROWS_CASES[] = {
    {"420", 333, 421, sampled(2, 2)},
    {"444", 333, 421, sampled(1, 1)},
    {"422", 333, 421, sampled(2, 1)},
    {"440", 1500, 1400, sampled(1, 2), false},
    {"grey", 333, 421, grey()},
    {"stored_as_rgb", 1500, 1400, storedAsRgb(), false},
    {"420_spectral_only", 333, 421, with(sampled(2, 2), Script::spectralOnly)},
    {"420_separate_dc", 333, 421, with(sampled(2, 2), Script::separateDc)},
    {"420_bands_refined_apart", 333, 421, with(sampled(2, 2), Script::bandsRefinedApart)},
    {"444_bands_refined_apart", 257, 300, with(sampled(1, 1), Script::bandsRefinedApart)},
    {"444_separate_dc", 257, 300, with(sampled(1, 1), Script::separateDc)},
    {"grey_separate_dc", 257, 300, with(grey(), Script::separateDc)},
    // 321 wide: the last MCU column holds a luma block past the picture.
    {"420_restarts_and_own_tables", 321, 421, restartsAndOwnTables(sampled(2, 2))},
    {"440_restarts_and_own_tables", 1201, 1700, restartsAndOwnTables(sampled(1, 2)), false},
    {"one_band", 45, 30, sampled(2, 2)},
    {"tall_and_narrow", 9, 1000, sampled(2, 2)},
};

void PrintTo(const SameRowsCase& c, std::ostream* os) { *os << c.name; }

class ThreadedDecodeSameRows : public ::testing::TestWithParam<SameRowsCase> {};

// Every row as the usual decode makes it, whatever the number of threads
// (one, fewer than the chains, or more than the bands); on one thread only
// where our own code makes the rows, else declined before any row.
TEST_P(ThreadedDecodeSameRows, RowsAreTheUsualDecodesInOrder) {
    const SameRowsCase& c = GetParam();
    const std::vector<uint8_t> stream = encode(c.width, c.height, c.encoding);
    const CollectingSink expected = libjpegDecode(stream);
    for (unsigned threads : {1u, 2u, 5u, 40u}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        CollectingSink sink;
        const ThreadedDecode result = threadedDecode(stream, expected.info(), threads, sink, c.encoding.rgb);
        if (threads == 1 && !c.ownRows) {
            EXPECT_EQ(result, ThreadedDecode::declined);
            EXPECT_EQ(sink.next, 0u);
            continue;
        }
        ASSERT_EQ(result, ThreadedDecode::decoded);
        EXPECT_EQ(sink.next, c.height);
        EXPECT_TRUE(sink.pixels == expected.pixels) << "rows " << linkedLibjpeg();
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, ThreadedDecodeSameRows, ::testing::ValuesIn(SAME_ROWS_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// libjpeg's own coefficients of a stream into `out`: per component, its
// blocks row by row, 64 coefficients each (nothing when libjpeg fails).
void libjpegCoefficients(const std::vector<uint8_t>& stream, std::vector<std::vector<JCOEF>>& out) {
    const bool read = readWithLibjpeg(stream, [&](jpeg_decompress_struct& cinfo) {
        jvirt_barray_ptr* arrays = jpeg_read_coefficients(&cinfo);
        out.resize(size_t(cinfo.num_components));
        for (int c = 0; c < cinfo.num_components; ++c) {
            const jpeg_component_info& component = cinfo.comp_info[c];
            out[size_t(c)].resize(size_t(component.width_in_blocks) * component.height_in_blocks * DCTSIZE2);
            for (JDIMENSION r = 0; r < component.height_in_blocks; ++r) {
                JBLOCKARRAY row = (*cinfo.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&cinfo),
                                                                   arrays[c], r, 1, FALSE);
                std::memcpy(out[size_t(c)].data() + size_t(r) * component.width_in_blocks * DCTSIZE2,
                            row[0], sizeof(JBLOCK) * component.width_in_blocks);
            }
        }
    });
    if (!read) out.clear();
}

// Our decode of the scans gives every coefficient libjpeg's does, on one
// thread or pipelined over several.
TEST_P(ThreadedDecodeSameRows, ScansGiveLibjpegsCoefficients) {
    const SameRowsCase& c = GetParam();
    const std::vector<uint8_t> stream = encode(c.width, c.height, c.encoding);
    std::vector<std::vector<JCOEF>> expected;
    libjpegCoefficients(stream, expected);
    const std::optional<Layout> layout = readLayout(stream);
    ASSERT_TRUE(layout.has_value());
    ASSERT_TRUE(progressionComplete(*layout));
    ASSERT_EQ(expected.size(), layout->components.size());
    for (unsigned threads : {1u, 3u, 40u}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        std::vector<ComponentBlocks> blocks = makeComponentBlocks(*layout);
        ASSERT_TRUE(decodeProgressiveScans(stream, *layout, threads, blocks));
        for (size_t k = 0; k < blocks.size(); ++k) {
            ComponentBlocks& component = blocks[k];
            const size_t count = size_t(component.widthInBlocks) * component.heightInBlocks;
            ASSERT_EQ(count * DCTSIZE2, expected[k].size());
            for (size_t b = 0; b < count; ++b) {
                JBLOCK ours;
                std::memcpy(ours, component.blocks[b], sizeof ours);
                ours[0] = component.dc[b];
                ASSERT_EQ(std::memcmp(ours, &expected[k][b * DCTSIZE2], sizeof ours), 0)
                    << "component " << k << ", block " << b << ": coefficients "
                    << linkedLibjpeg();
            }
        }
    }
}

Encoding sequential(Encoding e) {
    e.progressive = false;
    return e;
}

struct SequentialCase {
    const char* name;
    Encoding encoding;
};

// From 2 megapixels; 1793 x 1123 leaves the last MCU column and row of
// 4:2:0 with luma blocks past the picture.
constexpr uint32_t SEQUENTIAL_WIDTH = 1793, SEQUENTIAL_HEIGHT = 1123;

const SequentialCase SEQUENTIAL_CASES[] = {
    {"420", sequential(sampled(2, 2))},
    {"422", sequential(sampled(2, 1))},
    {"444", sequential(sampled(1, 1))},
    {"grey", sequential(grey())},
    {"420_restarts_and_own_tables", sequential(restartsAndOwnTables(sampled(2, 2)))},
};

void PrintTo(const SequentialCase& c, std::ostream* os) { *os << c.name; }

class ThreadedDecodeSequential : public ::testing::TestWithParam<SequentialCase> {};

// A sequential stream's scan goes to libjpeg on a thread of its own while
// the others make the rows: the usual decode's rows in order, from 3
// threads (more than 4 are not used); on 2 it is declined.
TEST_P(ThreadedDecodeSequential, RowsAreTheUsualDecodesInOrder) {
    const SequentialCase& c = GetParam();
    const std::vector<uint8_t> stream = encode(SEQUENTIAL_WIDTH, SEQUENTIAL_HEIGHT, c.encoding);
    const CollectingSink expected = libjpegDecode(stream);
    for (unsigned threads : {2u, 3u, 4u, 16u}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        CollectingSink sink;
        const ThreadedDecode result = threadedDecode(stream, expected.info(), threads, sink);
        if (threads == 2) {
            EXPECT_EQ(result, ThreadedDecode::declined);
            EXPECT_EQ(sink.next, 0u);
            continue;
        }
        ASSERT_EQ(result, ThreadedDecode::decoded);
        EXPECT_EQ(sink.next, SEQUENTIAL_HEIGHT);
        EXPECT_TRUE(sink.pixels == expected.pixels) << "rows " << linkedLibjpeg();
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, ThreadedDecodeSequential, ::testing::ValuesIn(SEQUENTIAL_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// A 4:2:0 stream (progressive or sequential) written straight from
// coefficients (all quantizers 8): smooth blocks everywhere, and in one luma
// block the coefficient `wild`, whose product with its quantizer leaves the
// range where our own rows are libjpeg's once it passes 1023 / 8. No object
// with a destructor lives across the setjmp.
void writeStreamWithOneWildBlock(uint32_t width, uint32_t height, JCOEF wild, bool progressive,
                                 unsigned char** buffer, unsigned long* size) {
    jpeg_compress_struct cinfo{};
    JpegErrorManager errors;
    cinfo.err = installJpegErrors(errors);
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&cinfo);
        return;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, buffer, size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    const unsigned int flat[DCTSIZE2] = {8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8,
                                         8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8,
                                         8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8};
    jpeg_add_quant_table(&cinfo, 0, flat, 100, TRUE);
    jpeg_add_quant_table(&cinfo, 1, flat, 100, TRUE);
    if (progressive) jpeg_simple_progression(&cinfo);
    jvirt_barray_ptr arrays[3];
    for (int c = 0; c < 3; ++c) {
        const jpeg_component_info& component = cinfo.comp_info[c];
        const JDIMENSION across = (width * JDIMENSION(component.h_samp_factor) + 15) / 16;
        const JDIMENSION down = (height * JDIMENSION(component.v_samp_factor) + 15) / 16;
        arrays[c] = (*cinfo.mem->request_virt_barray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE, TRUE,
                                                      (across + 1) / 2 * 2, (down + 1) / 2 * 2,
                                                      JDIMENSION(component.v_samp_factor));
    }
    jpeg_write_coefficients(&cinfo, arrays);
    for (int c = 0; c < 3; ++c) {
        const jpeg_component_info& component = cinfo.comp_info[c];
        for (JDIMENSION r = 0; r < component.height_in_blocks; ++r) {
            JBLOCKROW row = (*cinfo.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&cinfo), arrays[c],
                                                             r, 1, TRUE)[0];
            for (JDIMENSION b = 0; b < component.width_in_blocks; ++b) {
                std::memset(row[b], 0, sizeof(JBLOCK));
                row[b][0] = JCOEF((int(r + b) % 40) - 20);
                row[b][1] = JCOEF(int(b % 7) - 3);
                row[b][8] = JCOEF(int(r % 5) - 2);
                if (c == 0 && r == component.height_in_blocks / 2 && b == 3) row[b][1] = wild;
            }
        }
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
}

// The stream above (empty when libjpeg could not write it).
std::vector<uint8_t> streamWithOneWildBlock(JCOEF wild, uint32_t width, uint32_t height,
                                            bool progressive = true) {
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    writeStreamWithOneWildBlock(width, height, wild, progressive, &buffer, &size);
    std::vector<uint8_t> stream(buffer, buffer + (buffer ? size : 0));
    std::free(buffer);
    return stream;
}

// With a wild coefficient a sequential stream still carries (1000), the
// band with that block is made by libjpeg, the rest by our own code:
// still the usual decode's rows, on one thread and on several (a
// sequential stream on several only).
TEST(ThreadedDecode, ABlockOutOfOurRangeGoesThroughLibjpeg) {
    for (bool progressive : {true, false}) {
        SCOPED_TRACE(progressive ? "progressive" : "sequential");
        const std::vector<uint8_t> stream = streamWithOneWildBlock(1000, 2000, 1100, progressive);
        ASSERT_FALSE(stream.empty());
        const CollectingSink expected = libjpegDecode(stream);
        for (unsigned threads : {1u, 4u}) {
            if (!progressive && threads == 1) continue;
            SCOPED_TRACE(testing::Message() << threads << " threads");
            CollectingSink sink;
            ASSERT_EQ(threadedDecode(stream, expected.info(), threads, sink), ThreadedDecode::decoded);
            EXPECT_TRUE(sink.pixels == expected.pixels) << "rows " << linkedLibjpeg();
        }
    }
}

// Where the scans start: the offset of each SOS marker.
std::vector<size_t> scanStarts(const std::vector<uint8_t>& stream) {
    std::vector<size_t> starts;
    for (size_t i = 2; i + 1 < stream.size(); ++i)
        if (stream[i] == 0xFF && stream[i + 1] == 0xDA) starts.push_back(i);
    return starts;
}

// Garbage inside a scan's data: the usual decode warns and goes on.
std::vector<uint8_t> withBrokenScanData(std::vector<uint8_t> stream) {
    const std::vector<size_t> starts = scanStarts(stream);
    for (size_t i = 0; i < 300; ++i) stream[starts.at(5) + 40 + i] = uint8_t((i * 37) & 0x7F);
    return stream;
}

// Garbage in the last scan's data, three quarters of the way through.
std::vector<uint8_t> withBrokenScanDataNearTheEnd(std::vector<uint8_t> stream) {
    const size_t last = scanStarts(stream).back();
    const size_t at = last + (stream.size() - last) * 3 / 4;
    for (size_t i = 0; i < 300; ++i) stream[at + i] = uint8_t((i * 37) & 0x7F);
    return stream;
}

// The last scan's data ends three quarters of the way through, at the end
// marker: the usual decode warns and fills in the rest.
std::vector<uint8_t> endingEarly(std::vector<uint8_t> stream) {
    const size_t last = scanStarts(stream).back();
    stream.resize(last + (stream.size() - last) * 3 / 4);
    stream.push_back(0xFF);
    stream.push_back(0xD9);
    return stream;
}

std::vector<uint8_t> withQuantizersRedefinedLate(std::vector<uint8_t> stream) {
    // A copy of the first DQT segment, put before the second scan.
    size_t dqt = 2;
    while (!(stream[dqt] == 0xFF && stream[dqt + 1] == 0xDB)) ++dqt;
    const size_t length = size_t(stream[dqt + 2]) << 8 | stream[dqt + 3];
    const std::vector<uint8_t> segment(stream.begin() + ptrdiff_t(dqt),
                                       stream.begin() + ptrdiff_t(dqt + 2 + length));
    const size_t second = scanStarts(stream).at(1);
    stream.insert(stream.begin() + ptrdiff_t(second), segment.begin(), segment.end());
    return stream;
}

std::vector<uint8_t> cutShort(std::vector<uint8_t> stream) {
    stream.erase(stream.end() - 500, stream.end());
    return stream;
}

struct DeclinedCase {
    const char* name;
    std::vector<uint8_t> (*stream)();
};

Encoding arithmetic() {
    Encoding e;
    e.arithmetic = true;
    return e;
}

std::vector<uint8_t> readFile(const char* path) {
    std::ifstream file(path, std::ios::binary);
    EXPECT_TRUE(file.good()) << path;
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
}

Encoding scanPerComponent(Encoding e) {
    e.scanPerComponent = true;
    return e;
}

const DeclinedCase DECLINED_CASES[] = {
    // Sequential: below 2 megapixels, each component in a scan of its own,
    // colour halved in height only (our own code does not make its rows).
    {"baseline", [] { return encode(333, 421, sequential(Encoding{})); }},
    {"sequential_scan_per_component",
     [] { return encode(SEQUENTIAL_WIDTH, SEQUENTIAL_HEIGHT, scanPerComponent(sequential(sampled(2, 2)))); }},
    {"sequential_440", [] { return encode(SEQUENTIAL_WIDTH, SEQUENTIAL_HEIGHT, sequential(sampled(1, 2))); }},
    {"arithmetic_coding", [] { return encode(333, 421, arithmetic()); }},
    // libjpeg smooths the blocks of a picture whose coefficients are not
    // all at full precision; the threaded decode never does.
    {"refinement_missing", [] { return encode(333, 421, with(sampled(2, 2), Script::refinementMissing)); }},
    {"coefficients_left_out", [] { return encode(333, 421, with(sampled(2, 2), Script::acLeftOut)); }},
    {"cut_short", [] { return cutShort(encode(333, 421, sampled(2, 2))); }},
    {"quantizers_redefined_after_a_scan",
     [] { return withQuantizersRedefinedLate(encode(333, 421, sampled(2, 2))); }},
    // Broken Huffman tables gave coefficients that no sequential stream can
    // carry (found by fuzzing: the encoder wrote them anyway, wrongly).
    {"broken_scan_data", [] { return withBrokenScanData(encode(333, 421, sampled(2, 2))); }},
    {"coefficients_beyond_8_bit_samples",
     [] { return readFile("../fuzz/corpus/jpeg_threads/coefficients_beyond_8_bits.jpg"); }},
};

void PrintTo(const DeclinedCase& c, std::ostream* os) { *os << c.name; }

class ThreadedDecodeDeclines : public ::testing::TestWithParam<DeclinedCase> {};

TEST_P(ThreadedDecodeDeclines, TheSinkSeesNoRow) {
    const std::vector<uint8_t> stream = GetParam().stream();
    CollectingSink reference;
    std::string error;
    ASSERT_TRUE(decodeJpegRows(stream, reference, error)) << error;
    CollectingSink sink;
    EXPECT_EQ(threadedDecode(stream, reference.info(), 4, sink), ThreadedDecode::declined);
    EXPECT_EQ(sink.next, 0u);
}

INSTANTIATE_TEST_SUITE_P(Streams, ThreadedDecodeDeclines, ::testing::ValuesIn(DECLINED_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

struct NarrowCase {
    const char* name;
    std::vector<uint8_t> (*stream)();
    bool ownRows;  // our own code makes the rows; else the stream is declined
};

// Colour halved across and only one or two samples wide (a picture 1 to 4
// wide) is repeated by libjpeg rather than filtered, across and down.
const NarrowCase NARROW_CASES[] = {
    {"420_2_wide", [] { return encode(2, 40, sampled(2, 2)); }, false},
    {"420_3_wide", [] { return encode(3, 40, sampled(2, 2)); }, false},
    {"420_4_wide", [] { return encode(4, 40, sampled(2, 2)); }, false},
    {"420_5_wide", [] { return encode(5, 40, sampled(2, 2)); }, true},
    {"420_6_wide_3_high", [] { return encode(6, 3, sampled(2, 2)); }, true},
    {"422_3_wide", [] { return encode(3, 40, sampled(2, 1)); }, false},
    {"422_4_wide", [] { return encode(4, 40, sampled(2, 1)); }, false},
    {"422_5_wide", [] { return encode(5, 40, sampled(2, 1)); }, true},
    {"444_1_wide", [] { return encode(1, 40, sampled(1, 1)); }, true},
    {"444_3_wide", [] { return encode(3, 40, sampled(1, 1)); }, true},
    // Found by fuzzing: 4 x 176, 4:2:0, extra bytes after its DC scan's
    // data; our own rows differed from libjpeg's by up to 2 levels.
    {"damaged_420_4_wide", [] { return readFile("../fuzz/corpus/jpeg_threads/colour_two_samples_wide.jpg"); },
     false},
};

void PrintTo(const NarrowCase& c, std::ostream* os) { *os << c.name; }

class ThreadedDecodeNarrow : public ::testing::TestWithParam<NarrowCase> {};

// Narrow progressive pictures: libjpeg's rows from the threaded decode, or
// declined before any row, and libjpeg's picture through decodeJpegRows
// either way, on one thread and on several.
TEST_P(ThreadedDecodeNarrow, RowsAreLibjpegs) {
    const NarrowCase& c = GetParam();
    const std::vector<uint8_t> stream = c.stream();
    ASSERT_FALSE(stream.empty());
    const CollectingSink expected = libjpegDecode(stream);
    for (unsigned threads : {1u, 4u}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        CollectingSink sink;
        const ThreadedDecode result = threadedDecode(stream, expected.info(), threads, sink);
        if (c.ownRows) {
            ASSERT_EQ(result, ThreadedDecode::decoded);
            EXPECT_TRUE(sink.pixels == expected.pixels) << "rows " << linkedLibjpeg();
        } else {
            EXPECT_EQ(result, ThreadedDecode::declined);
            EXPECT_EQ(sink.next, 0u);
        }
        CollectingSink whole;
        std::string error;
        ASSERT_TRUE(decodeJpegRows(stream, whole, error, threads)) << error;
        EXPECT_EQ(whole.next, expected.info().height);
        EXPECT_TRUE(whole.pixels == expected.pixels) << "rows " << linkedLibjpeg();
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, ThreadedDecodeNarrow, ::testing::ValuesIn(NARROW_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// Where our own code makes the rows, they go to the sink as the scans come,
// so what a decode must give up on can turn up after some have gone: the
// decode is abandoned, and through the decoder table the picture starts
// over the usual way, libjpeg's picture, on one thread as on several.
TEST(ThreadedDecode, TroubleFoundAfterRowsStartsThePictureOver) {
    const struct {
        const char* name;
        std::vector<uint8_t> stream;
    } cases[] = {
        // A coefficient of 1024 or more (libjpeg's encoder writes it into a
        // progressive scan) in a block our own code refuses: no sequential
        // stream carries it for libjpeg to make that band.
        {"a coefficient no sequential stream carries", streamWithOneWildBlock(1500, 2000, 1100)},
        // Broken data, which libjpeg decodes with a warning.
        {"broken scan data near the end", withBrokenScanDataNearTheEnd(encode(1900, 1100, sampled(2, 2)))},
        {"broken sequential scan data near the end",
         withBrokenScanDataNearTheEnd(encode(SEQUENTIAL_WIDTH, SEQUENTIAL_HEIGHT, sequential(sampled(2, 2))))},
        {"sequential scan data ending early",
         endingEarly(encode(SEQUENTIAL_WIDTH, SEQUENTIAL_HEIGHT, sequential(sampled(2, 2))))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.stream.empty());
        const std::optional<Layout> layout = readLayout(c.stream);
        ASSERT_TRUE(layout.has_value());
        const bool progressive = layout->progressive;
        const std::vector<uint8_t> libjpeg = libjpegDecode(c.stream).pixels;
        CollectingSink reference;
        std::string error;
        ASSERT_TRUE(decodeJpegRows(c.stream, reference, error)) << error;
        ASSERT_EQ(libjpeg.size(), size_t(reference.info().width) * reference.info().height * 3);
        for (unsigned threads : {1u, 4u}) {
            if (!progressive && threads == 1) continue;
            SCOPED_TRACE(testing::Message() << threads << " threads");
            CollectingSink sink;
            EXPECT_EQ(threadedDecode(c.stream, reference.info(), threads, sink), ThreadedDecode::abandoned);
            EXPECT_GT(sink.next, 0u);
            EXPECT_LT(sink.next, reference.info().height);
            // The sink begun again sees every row once more from the top.
            CollectingSink again;
            ASSERT_TRUE(decodeJpegRows(c.stream, again, error, threads)) << error;
            EXPECT_EQ(again.next, reference.info().height);
            EXPECT_TRUE(again.pixels == libjpeg) << "rows " << linkedLibjpeg();
        }
    }
}

// Through the decoder table: a large progressive picture, which our own
// decode takes on one thread as on several, and a large sequential one,
// which it takes on several, give libjpeg's picture.
TEST(ThreadedDecode, LargePicturesDecodeTheSameWithThreadsAllowed) {
    for (const Encoding& encoding : {sampled(2, 2), sequential(sampled(2, 2))}) {
        SCOPED_TRACE(encoding.progressive ? "progressive" : "sequential");
        const std::vector<uint8_t> stream = encode(1900, 1100, encoding);
        const std::vector<uint8_t> libjpeg = libjpegDecode(stream).pixels;
        ASSERT_EQ(libjpeg.size(), size_t(1900) * 1100 * 3);
        RasterImage alone, threaded;
        std::string error;
        ASSERT_TRUE(decodeJpeg(stream, alone, error)) << error;
        for (uint32_t y = 0; y < alone.height; ++y)
            ASSERT_EQ(std::memcmp(alone.row(y), libjpeg.data() + size_t(y) * 1900 * 3, size_t(1900) * 3), 0)
                << "row " << y << " " << linkedLibjpeg();
        ASSERT_TRUE(decodeJpeg(stream, threaded, error, 4)) << error;
        ASSERT_EQ(threaded.width, alone.width);
        ASSERT_EQ(threaded.height, alone.height);
        for (uint32_t y = 0; y < alone.height; ++y)
            ASSERT_EQ(std::memcmp(alone.row(y), threaded.row(y), size_t(alone.width) * 3), 0) << "row " << y;
    }
}

}  // namespace
}  // namespace picarta
