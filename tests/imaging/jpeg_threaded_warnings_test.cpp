// A JPEG libjpeg decodes only with warnings is told the same way whichever
// decoder makes its rows: decodeDamage() holds the first warning and the
// count that libjpeg alone gives, on one thread and on four, for every kind
// of warning libjpeg gives on a stream our own decoder would otherwise take
// (bytes before a marker, data cut short, corrupt scan data, restart
// markers out of order, a scan script or a header it finds fault with). A
// stream our own decoder only declines, and an undamaged one, tell nothing.

#include <gtest/gtest.h>

#include <bit>
#include <csetjmp>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "image_fixtures.h"
#include "jpeg_errors.h"
#include "jpeg_rows.h"
#include "jpeg_threaded_decode.h"

namespace picarta {
namespace {

using Bytes = std::vector<uint8_t>;

// What libjpeg alone makes of a stream, run as the usual decode runs it:
// the header, every row (grey or RGB), then a stop, without reading on to
// the end.
struct LibjpegAlone {
    bool decoded = false;
    std::string error;  // when it failed
    long warnings = 0;
    std::string first;  // the first warning's text
    uint32_t width = 0, height = 0;
    bool grey = false;
    Bytes pixels;
};

// No object with a destructor lives across a libjpeg call: a failure jumps.
bool runLibjpeg(const Bytes& stream, LibjpegAlone& out) {
    jpeg_decompress_struct cinfo{};
    JpegErrorManager errors;
    cinfo.err = installJpegErrors(errors);
    errors.base.emit_message = jpegCountWarning;
    if (setjmp(errors.jump)) {
        out.error = errors.message;
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, stream.data(), static_cast<unsigned long>(stream.size()));
    jpeg_read_header(&cinfo, TRUE);
    out.grey = cinfo.jpeg_color_space == JCS_GRAYSCALE;
    cinfo.out_color_space = out.grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&cinfo);
    out.width = cinfo.output_width;
    out.height = cinfo.output_height;
    const size_t rowBytes = size_t(out.width) * (out.grey ? 1 : 3);
    out.pixels.resize(rowBytes * out.height);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out.pixels.data() + cinfo.output_scanline * rowBytes;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    out.warnings = errors.base.num_warnings;
    out.first = errors.firstWarning;
    jpeg_abort_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

LibjpegAlone libjpegAlone(const Bytes& stream) {
    LibjpegAlone out;
    out.decoded = runLibjpeg(stream, out);
    return out;
}

// The damage text the load gives for libjpeg's warnings: the first, then
// how many more.
std::string damageOf(const LibjpegAlone& libjpeg) {
    if (libjpeg.warnings == 0) return "";
    std::string text = libjpeg.first;
    if (libjpeg.warnings == 2) text += "; 1 more warning";
    if (libjpeg.warnings > 2) text += "; " + std::to_string(libjpeg.warnings - 1) + " more warnings";
    return text;
}

// Whether our own decoder decodes `stream` (which libjpeg decoded) on
// `threads` threads.
bool takenByOurDecoder(const Bytes& stream, const LibjpegAlone& libjpeg, unsigned threads) {
    class Discard final : public JpegRowSink {
    public:
        explicit Discard(size_t rowBytes) : row_(rowBytes) {}
        bool begin(const JpegRowsInfo&, std::string&) override { return true; }
        void place(uint32_t, uint32_t count, uint8_t** rows) override {
            for (uint32_t i = 0; i < count; ++i) rows[i] = row_.data();
        }
        void take(uint32_t, uint32_t) override {}

    private:
        Bytes row_;
    } sink(size_t(libjpeg.width) * 3);
    JpegRowsInfo info;
    info.width = libjpeg.width;
    info.height = libjpeg.height;
    info.grey = libjpeg.grey;
    const J_COLOR_SPACE space = libjpeg.grey ? JCS_GRAYSCALE : JCS_YCbCr;
    const J_COLOR_SPACE output = libjpeg.grey ? JCS_GRAYSCALE : JCS_RGB;
    std::string error;
    return decodeJpegOnThreads(stream, info, space, output, sink, threads, error) == ThreadedDecode::decoded;
}

// Loads `stream` through the usual path on `threads` threads: libjpeg
// alone's picture and damage, or its failure.
void expectTheLoadGivesLibjpegsOutcome(const Bytes& stream, const LibjpegAlone& libjpeg, unsigned threads) {
    test::LoadedPicture loaded = test::loadQuietly(stream, "damaged.jpg", threads);
    if (!libjpeg.decoded) {
        EXPECT_FALSE(loaded.ok);
        EXPECT_NE(loaded.picture.lastError().find(libjpeg.error), std::string::npos)
            << loaded.picture.lastError();
        return;
    }
    ASSERT_TRUE(loaded.ok) << loaded.picture.lastError();
    EXPECT_EQ(loaded.picture.decodeDamage(), damageOf(libjpeg));
    const RasterImage& raster = loaded.picture.raster();
    ASSERT_EQ(raster.width, libjpeg.width);
    ASSERT_EQ(raster.height, libjpeg.height);
    const size_t rowBytes = size_t(raster.width) * (libjpeg.grey ? 1 : 3);
    for (uint32_t y = 0; y < raster.height; ++y)
        ASSERT_EQ(std::memcmp(raster.row(y), libjpeg.pixels.data() + y * rowBytes, rowBytes), 0) << "row " << y;
}

// The stream's markers in order: where each starts and where it ends (a
// scan's with its entropy-coded data, restart markers included).
struct Marker {
    size_t at = 0, end = 0;
    uint8_t code = 0;
};

std::vector<Marker> markersOf(const Bytes& stream) {
    std::vector<Marker> markers;
    size_t at = 2;
    while (at + 2 <= stream.size() && stream[at] == 0xFF) {
        Marker marker{at, at + 2, stream[at + 1]};
        if (marker.code == 0xD9) {
            markers.push_back(marker);
            break;
        }
        if (at + 4 > stream.size()) break;
        marker.end = at + 2 + (size_t(stream[at + 2]) << 8 | stream[at + 3]);
        if (marker.code == 0xDA) {
            size_t& end = marker.end;
            while (end + 1 < stream.size() &&
                   !(stream[end] == 0xFF && stream[end + 1] != 0 && (stream[end + 1] & 0xF8) != 0xD0))
                ++end;
        }
        markers.push_back(marker);
        at = marker.end;
    }
    return markers;
}

// The n-th marker of that code (from 0; -1: the last).
Marker nth(const Bytes& stream, uint8_t code, int n) {
    std::vector<Marker> found;
    for (const Marker& marker : markersOf(stream))
        if (marker.code == code) found.push_back(marker);
    if (found.empty()) throw std::runtime_error("no such marker in the test stream");
    return n < 0 ? found.back() : found.at(size_t(n));
}

// Where the scan's header ends and its data begins.
size_t dataOf(const Bytes& stream, const Marker& scan) {
    return scan.at + 2 + (size_t(stream[scan.at + 2]) << 8 | stream[scan.at + 3]);
}

// Where the n-th restart marker of the first scan starts.
size_t restartMarker(const Bytes& stream, int n) {
    const Marker scan = nth(stream, 0xDA, 0);
    for (size_t i = dataOf(stream, scan); i + 1 < scan.end; ++i)
        if (stream[i] == 0xFF && (stream[i + 1] & 0xF8) == 0xD0 && n-- == 0) return i;
    throw std::runtime_error("no such restart marker in the test stream");
}

// The ways the streams are damaged.
Bytes inserted(Bytes stream, size_t at, const Bytes& bytes) {
    stream.insert(stream.begin() + ptrdiff_t(at), bytes.begin(), bytes.end());
    return stream;
}
Bytes written(Bytes stream, size_t at, const Bytes& bytes) {
    for (size_t k = 0; k < bytes.size(); ++k) stream.at(at + k) = bytes[k];
    return stream;
}
// Where the data of scan n (nth) lies, `part` of the way through.
size_t partWay(const Bytes& stream, int n, double part) {
    const Marker scan = nth(stream, 0xDA, n);
    const size_t data = dataOf(stream, scan);
    return data + size_t(double(scan.end - data) * part);
}
// Cut there, with or without an end marker after it.
Bytes cutAt(const Bytes& stream, size_t at, bool ended) {
    Bytes cut(stream.begin(), stream.begin() + ptrdiff_t(at));
    if (ended) cut.insert(cut.end(), {0xFF, 0xD9});
    return cut;
}
// `count` bytes there overwritten with `value`, or with bytes of no
// pattern (below 0x80, so no marker) when `value` is 0.
Bytes overwritten(Bytes stream, size_t at, size_t count, uint8_t value = 0) {
    for (size_t k = 0; k < count; ++k) stream.at(at + k) = value != 0 ? value : uint8_t(k * 37 & 0x7F);
    return stream;
}
Bytes afterEveryScan(const Bytes& stream, const Bytes& bytes) {
    std::vector<size_t> ends;
    for (const Marker& marker : markersOf(stream))
        if (marker.code == 0xDA) ends.push_back(marker.end);
    Bytes damaged = stream;
    for (auto end = ends.rbegin(); end != ends.rend(); ++end) damaged = inserted(damaged, *end, bytes);
    return damaged;
}

// More than libjpeg reads ahead of what it decodes, so that it tells of
// some of them however far it reads ahead.
const Bytes STRAY = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};

// A JFIF marker of revision major.minor.
Bytes jfifMarker(uint8_t major, uint8_t minor) {
    return {0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, major, minor, 0, 0, 1, 0, 1, 0, 0};
}

// The undamaged streams: progressive 4:2:0 unless changed.
test::JpegLayout layoutOf(uint32_t width, uint32_t height) {
    test::JpegLayout layout;
    layout.width = width;
    layout.height = height;
    layout.progressive = true;
    layout.lumaH = layout.lumaV = 2;
    layout.samples = test::gradientPicture(width, height).pixels;
    return layout;
}
// layoutOf(width, height) with `change` made to it, encoded.
template <class Change>
Bytes encoded(uint32_t width, uint32_t height, Change change) {
    test::JpegLayout layout = layoutOf(width, height);
    change(layout);
    return test::encodeJpeg(layout);
}
Bytes progressive() { return encoded(96, 64, [](test::JpegLayout&) {}); }
Bytes progressiveWithRestarts() { return encoded(96, 64, [](test::JpegLayout& l) { l.restartInterval = 2; }); }
Bytes progressiveWithoutJfif() { return encoded(96, 64, [](test::JpegLayout& l) { l.jfif = false; }); }
// Every band once at full precision, each chroma component's AC last.
Bytes spectralOnly() {
    return encoded(96, 64, [](test::JpegLayout& l) {
        l.scans = {{{0, 1, 2}, 0, 0, 0, 0}, {{0}, 1, 63, 0, 0}, {{1}, 1, 63, 0, 0}, {{2}, 1, 63, 0, 0}};
    });
}
// Colour halved in height only: our own code does not make its rows, so
// its scans are decoded whole first, on 2 threads or more, from 2
// megapixels.
Bytes progressive440() { return encoded(1500, 1400, [](test::JpegLayout& l) { l.lumaH = 1; }); }
// From 2 megapixels, sequential ones go to our own decoder on 3 threads.
Bytes sequential() { return encoded(1793, 1123, [](test::JpegLayout& l) { l.progressive = false; }); }
Bytes sequentialWithRestarts() {
    return encoded(1793, 1123, [](test::JpegLayout& l) {
        l.progressive = false;
        l.restartInterval = 40;
    });
}

struct WarningCase {
    const char* name;
    Bytes (*undamaged)();
    Bytes (*damage)(const Bytes&);
    // What libjpeg's first warning says; nullptr: libjpeg gives none.
    const char* warning;
    // The fewest threads our own decoder takes the undamaged stream on.
    unsigned threadsTaken = 1;
};

const WarningCase WARNING_CASES[] = {
    {"undamaged", progressive, [](const Bytes& s) { return s; }, nullptr},
    // The data of a scan goes on to the next marker; libjpeg's decode stops
    // short of the bytes it does not need and warns of them.
    {"stray_bytes_after_a_scan", progressive, [](const Bytes& s) { return inserted(s, nth(s, 0xDA, 0).end, STRAY); },
     "extraneous bytes before marker 0xc4"},
    {"stray_bytes_after_the_last_scan", progressive,
     [](const Bytes& s) { return inserted(s, nth(s, 0xDA, -1).end, STRAY); }, "extraneous bytes before marker 0xd9"},
    {"stray_bytes_after_every_scan", progressive, [](const Bytes& s) { return afterEveryScan(s, STRAY); },
     "extraneous bytes before marker 0xc4"},
    // What the flavour "33x47_optimised_q30_overwritten6" (jpeg_flavours.sh)
    // does: bytes written over the end of a scan's data.
    {"scan_data_overwritten_at_its_end", progressive,
     [](const Bytes& s) { return written(s, nth(s, 0xDA, 2).end - 8, {0x5A, 0xA5, 0x00, 0x33}); },
     "Corrupt JPEG data"},
    {"stray_bytes_between_header_markers", progressive,
     [](const Bytes& s) { return inserted(s, nth(s, 0xDB, 0).at, STRAY); }, "extraneous bytes before marker 0xdb"},
    {"stray_bytes_between_markers_after_a_scan", progressive,
     [](const Bytes& s) { return inserted(s, nth(s, 0xDA, 1).at, STRAY); }, "extraneous bytes before marker 0xda"},
    // libjpeg tells them at a marker after the interval's.
    {"stray_bytes_before_a_restart_marker", progressiveWithRestarts,
     [](const Bytes& s) { return inserted(s, restartMarker(s, 1), STRAY); }, "extraneous bytes before marker 0x"},
    {"restart_marker_out_of_order", progressiveWithRestarts,
     [](const Bytes& s) { return written(s, restartMarker(s, 1) + 1, {0xD5}); },
     "Corrupt JPEG data: found marker 0xd5 instead of RST1"},
    {"restart_marker_left_out", progressiveWithRestarts,
     [](const Bytes& s) {
         Bytes damaged = s;
         const size_t at = restartMarker(s, 1);
         damaged.erase(damaged.begin() + ptrdiff_t(at), damaged.begin() + ptrdiff_t(at + 2));
         return damaged;
     },
     "Corrupt JPEG data"},
    // libjpeg takes a restart marker after the last interval as it is; our
    // own decoder declines it.
    {"restart_marker_after_the_last_interval", progressiveWithRestarts,
     [](const Bytes& s) { return inserted(s, nth(s, 0xDA, 0).end, {0xFF, 0xD0}); }, nullptr},
    {"scan_data_ending_early", progressive, [](const Bytes& s) { return cutAt(s, partWay(s, -1, 0.5), true); },
     "Corrupt JPEG data: premature end of data segment"},
    {"stream_cut_short", progressive, [](const Bytes& s) { return cutAt(s, partWay(s, -1, 0.5), false); },
     "Premature end of JPEG file"},
    {"corrupt_scan_data", progressive, [](const Bytes& s) { return overwritten(s, partWay(s, 1, 0.5), 24); },
     "Corrupt JPEG data"},
    // The last chroma AC scan said to refine bits it never had.
    {"scan_script_out_of_order", spectralOnly,
     [](const Bytes& s) { return written(s, dataOf(s, nth(s, 0xDA, -1)) - 1, {0x10}); },
     "Inconsistent progression sequence for component 2 coefficient 1"},
    {"jfif_revision_unknown", progressive, [](const Bytes& s) { return written(s, nth(s, 0xE0, 0).at + 9, {2}); },
     "Warning: unknown JFIF revision number 2.01"},
    {"jfif_marker_after_a_scan", progressive,
     [](const Bytes& s) { return inserted(s, nth(s, 0xDA, 1).at, jfifMarker(3, 0)); },
     "Warning: unknown JFIF revision number 3.00"},
    // Declined all the same, told nothing.
    {"sound_jfif_marker_after_a_scan", progressive,
     [](const Bytes& s) { return inserted(s, nth(s, 0xDA, 1).at, jfifMarker(1, 2)); }, nullptr},
    {"adobe_transform_unknown", progressiveWithoutJfif,
     [](const Bytes& s) { return inserted(s, 2, {0xFF, 0xEE, 0, 14, 'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, 7}); },
     "Unknown Adobe color transform code 7"},
    {"whole_scans_first_stray_bytes_after_the_last_scan", progressive440,
     [](const Bytes& s) { return inserted(s, nth(s, 0xDA, -1).end, STRAY); }, "extraneous bytes before marker 0xd9", 2},
    // Ones, which no Huffman code is made of alone.
    {"whole_scans_first_corrupt_scan_data", progressive440,
     [](const Bytes& s) { return overwritten(s, partWay(s, 0, 0.5), 24, 0xFE); }, "Corrupt JPEG data", 2},
    // A sequential picture's rows stop with its scan: what follows is never
    // read, so bytes after it are not told.
    {"sequential_undamaged", sequential, [](const Bytes& s) { return s; }, nullptr, 3},
    {"sequential_stray_bytes_after_the_scan", sequential,
     [](const Bytes& s) { return inserted(s, nth(s, 0xDA, 0).end, STRAY); }, nullptr, 3},
    {"sequential_stray_bytes_before_a_restart_marker", sequentialWithRestarts,
     [](const Bytes& s) { return inserted(s, restartMarker(s, 3), STRAY); }, "extraneous bytes before marker 0xd3", 3},
    {"sequential_restart_marker_out_of_order", sequentialWithRestarts,
     [](const Bytes& s) { return written(s, restartMarker(s, 100) + 1, {0xD7}); },
     "Corrupt JPEG data: found marker 0xd7 instead of RST4", 3},
    {"sequential_scan_data_ending_early", sequential,
     [](const Bytes& s) { return cutAt(s, partWay(s, 0, 0.75), true); },
     "Corrupt JPEG data: premature end of data segment", 3},
    {"sequential_corrupt_scan_data_near_the_end", sequential,
     [](const Bytes& s) { return overwritten(s, partWay(s, 0, 0.875), 64); }, "Corrupt JPEG data", 3},
    // The scan's last coefficient said to be 62.
    {"sequential_scan_parameters_invalid", sequential,
     [](const Bytes& s) { return written(s, dataOf(s, nth(s, 0xDA, 0)) - 2, {62}); },
     "Invalid SOS parameters for sequential JPEG", 3},
    {"sequential_jfif_revision_unknown", sequential,
     [](const Bytes& s) { return written(s, nth(s, 0xE0, 0).at + 9, {2}); },
     "Warning: unknown JFIF revision number 2.01", 3},
};

void PrintTo(const WarningCase& c, std::ostream* os) { *os << c.name; }

class JpegWarnings : public ::testing::TestWithParam<WarningCase> {};

TEST_P(JpegWarnings, AreLibjpegsWhicheverDecoderMakesTheRows) {
    const WarningCase& c = GetParam();
    const Bytes undamaged = c.undamaged();
    const LibjpegAlone clean = libjpegAlone(undamaged);
    ASSERT_TRUE(clean.decoded);
    ASSERT_EQ(clean.warnings, 0) << clean.first;
    const Bytes stream = c.damage(undamaged);
    const LibjpegAlone libjpeg = libjpegAlone(stream);
    ASSERT_TRUE(libjpeg.decoded);
    // The damage is of the kind the case is about.
    if (c.warning == nullptr) {
        EXPECT_EQ(libjpeg.warnings, 0) << libjpeg.first;
    } else {
        EXPECT_NE(libjpeg.first.find(c.warning), std::string::npos) << libjpeg.first;
    }
    for (unsigned threads : {1u, 4u}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        // Our own decoder takes such a stream when undamaged, so the load
        // below puts its handling of the damage to the test.
        EXPECT_EQ(takenByOurDecoder(undamaged, clean, threads), threads >= c.threadsTaken);
        expectTheLoadGivesLibjpegsOutcome(stream, libjpeg, threads);
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, JpegWarnings, ::testing::ValuesIn(WARNING_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// The bits of an entropy-coded segment, most significant first, 0xFF
// bytes stuffed, the last byte padded with ones.
class BitWriter {
public:
    void put(uint32_t value, int bits) {
        for (int i = bits - 1; i >= 0; --i) push((value >> i) & 1);
    }
    Bytes finish() {
        while (count_ != 0) push(1);
        return std::move(bytes_);
    }

private:
    void push(uint32_t bit) {
        byte_ = byte_ << 1 | bit;
        if (++count_ < 8) return;
        bytes_.push_back(uint8_t(byte_));
        if (byte_ == 0xFF) bytes_.push_back(0);
        byte_ = 0;
        count_ = 0;
    }
    Bytes bytes_;
    uint32_t byte_ = 0;
    int count_ = 0;
};

void addSegment(Bytes& stream, uint8_t marker, const Bytes& body) {
    const size_t length = body.size() + 2;
    stream.insert(stream.end(), {0xFF, marker, uint8_t(length >> 8), uint8_t(length)});
    stream.insert(stream.end(), body.begin(), body.end());
}

// A grey progressive picture `width` x `height`, all of one grey, whose DC
// values climb all the same: its first DC scan leaves the low 13 bits to
// refinements (all zero), and each block adds 32760 to what it gets, 0 in
// the bits kept (its AC coefficients are all zero). Past 65552 blocks the
// DC value no longer fits an int.
Bytes dcClimbing(uint32_t width, uint32_t height) {
    const uint32_t blocks = (width + 7) / 8 * ((height + 7) / 8);
    constexpr int DC_LOW_BITS = 13;
    // The AC scan is end-of-band runs of 32767 blocks and one of the rest:
    // a run of 2^r + n blocks is symbol r << 4 and r bits of n.
    constexpr uint32_t LONGEST_RUN = 32767;
    const uint32_t rest = blocks % LONGEST_RUN;
    const int restBits = rest == 0 ? 0 : int(std::bit_width(rest)) - 1;
    Bytes stream = {0xFF, 0xD8};
    Bytes quantizers(65, 1);
    quantizers[0] = 0;
    addSegment(stream, 0xDB, quantizers);
    addSegment(stream, 0xC2, {8, uint8_t(height >> 8), uint8_t(height), uint8_t(width >> 8), uint8_t(width), 1, 1,
                              0x11, 0});
    // DC: the one code 0 for a difference of 15 bits. AC: 0 for the
    // longest run, 10 for the rest.
    Bytes dcTable(17, 0), acTable(17, 0);
    dcTable[1] = 1;
    dcTable.push_back(15);
    acTable[0] = 0x10;
    acTable[1] = acTable[2] = 1;
    acTable.push_back(0xE0);
    acTable.push_back(uint8_t(restBits << 4));
    addSegment(stream, 0xC4, dcTable);
    addSegment(stream, 0xC4, acTable);
    auto addScan = [&](const Bytes& header, BitWriter& data) {
        addSegment(stream, 0xDA, header);
        const Bytes bytes = data.finish();
        stream.insert(stream.end(), bytes.begin(), bytes.end());
    };
    BitWriter dc;
    for (uint32_t b = 0; b < blocks; ++b) dc.put(0x7FF8, 16);  // code 0, then 32760 in 15 bits
    addScan({1, 1, 0x00, 0, 0, DC_LOW_BITS}, dc);
    for (int bit = DC_LOW_BITS; bit > 0; --bit) {
        BitWriter refinement;
        for (uint32_t b = 0; b < blocks; ++b) refinement.put(0, 1);
        addScan({1, 1, 0x00, 0, 0, uint8_t(bit << 4 | (bit - 1))}, refinement);
    }
    BitWriter ac;
    for (uint32_t left = blocks; left > 0;) {
        if (left >= LONGEST_RUN) {
            ac.put(0, 1);
            ac.put(LONGEST_RUN - (1u << 14), 14);
            left -= LONGEST_RUN;
        } else {
            ac.put(2, 2);
            ac.put(left - (1u << restBits), restBits);
            left = 0;
        }
    }
    addScan({1, 1, 0x00, 1, 63, 0}, ac);
    stream.insert(stream.end(), {0xFF, 0xD9});
    return stream;
}

// libjpeg refuses a DC value an int does not hold ("DCT coefficient out of
// range"); our own decoder, which takes such a picture short of that, must
// not decode it either.
TEST(JpegOutcome, ADcValueBeyondAnIntIsRefusedAsLibjpegRefusesIt) {
    const Bytes withinAnInt = dcClimbing(2048, 2048);  // 65536 blocks
    const LibjpegAlone decoded = libjpegAlone(withinAnInt);
    ASSERT_TRUE(decoded.decoded) << decoded.error;
    EXPECT_EQ(decoded.warnings, 0) << decoded.first;
    const Bytes beyond = dcClimbing(2056, 2048);  // 65792
    const LibjpegAlone refused = libjpegAlone(beyond);
    EXPECT_FALSE(refused.decoded);
    EXPECT_EQ(refused.error, "DCT coefficient out of range");
    for (unsigned threads : {1u, 4u}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        EXPECT_TRUE(takenByOurDecoder(withinAnInt, decoded, threads));
        expectTheLoadGivesLibjpegsOutcome(withinAnInt, decoded, threads);
        expectTheLoadGivesLibjpegsOutcome(beyond, refused, threads);
    }
}

}  // namespace
}  // namespace picarta
