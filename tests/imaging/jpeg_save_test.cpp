// JPEG save: the stream structure, parsed from the bytes, and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "image_fixtures.h"
#include "picture.h"
#include "test_support.h"

namespace picarta {
namespace {

using test::readFile;
using test::ScratchDir;

// The JPEG standard's Annex K tables, natural (row by row) order.
constexpr uint8_t LUMINANCE_QUANT[64] = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
constexpr uint8_t CHROMINANCE_QUANT[64] = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
    24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};
// Position in natural order of the k-th coefficient of the zig-zag sequence.
constexpr uint8_t ZIG_ZAG[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
    12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
    35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
    58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// One table as a DHT segment spells it: the values are listed by growing code length, so the
// counts must add up to the number of values.
struct HuffmanTable {
    std::vector<uint8_t> counts;  // codes of length 1 .. 16
    std::vector<uint8_t> values;
};
const HuffmanTable DC_LUMINANCE{{0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0},
                                {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}};
const HuffmanTable DC_CHROMINANCE{{0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0},
                                  {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}};
// Each value packs a run of zeros in the high four bits and a coefficient size in the low four:
// 0x21 is two zeros, then a 1-bit coefficient. 0x00 ends the block and 0xf0 stands for sixteen
// zeros.
const HuffmanTable AC_LUMINANCE{
    {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d},
    {0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61,
     0x07, 0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52,
     0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72, 0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25,
     0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45,
     0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64,
     0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
     0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99,
     0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6,
     0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3,
     0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8,
     0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa}};
const HuffmanTable AC_CHROMINANCE{
    {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77},
    {0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61,
     0x71, 0x13, 0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33,
     0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1, 0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18,
     0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44,
     0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63,
     0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
     0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97,
     0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4,
     0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca,
     0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7,
     0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa}};

// The quantisation table for quality q, in zig-zag order as the stream holds it.
std::vector<int> scaledTable(const uint8_t (&base)[64], int q) {
    // Quality 0 becomes 1, which also keeps the division below from dividing by zero, and 255
    // becomes 100.
    q = std::clamp(q, 1, 100);
    // A percentage in whole numbers: quality 25 gives 200, 49 gives 102, 50 gives 100 and 85 gives
    // 30. At 100 it is 0, and the clamp below then turns every entry into 1.
    const int factor = q < 50 ? 5000 / q : 200 - 2 * q;
    std::vector<int> table(64);
    // The walk follows the zig-zag and looks the base up in natural order, so the result compares
    // directly with the bytes of a DQT segment. Adding 50 rounds to nearest: 16 at quality 85 is
    // (480 + 50) / 100 = 5. The upper limit keeps entries in 8 bits: 16 at quality 1 would be 800
    // and becomes 255.
    for (int k = 0; k < 64; ++k)
        table[size_t(k)] = std::clamp((base[ZIG_ZAG[k]] * factor + 50) / 100, 1, 255);
    return table;
}

// The sampling byte is kept as the stream packs it, horizontal factor in the high four bits and
// vertical in the low: 0x22 is 2 x 2.
struct Component {
    int id, sampling, quantTable;
    bool operator==(const Component&) const = default;
};

// What a baseline stream holds, read marker by marker.
struct JpegStream {
    // Restart markers met inside a scan are not listed here but counted in restartMarkersInScan.
    std::vector<uint8_t> markers;  // in order, SOI and EOI included
    std::vector<uint8_t> app0;
    std::map<int, std::vector<int>> quantTables;
    std::map<int, HuffmanTable> huffmanTables;  // key: class * 16 + id
    int precision = 0, width = 0, height = 0;
    std::vector<Component> frame;
    // Component ids only; the Huffman table choice that follows each id in the SOS segment is not
    // kept.
    std::vector<int> scanComponents;
    int restartMarkersInScan = 0;
    std::string problem;  // empty when the stream parsed cleanly to its end
};

// Walks the stream one segment at a time and checks every length before reading what it covers.
// The first fault ends the walk, and the caller gets what was collected until then with the
// problem set, so tests look at the problem before the other fields. A marker without a branch of
// its own is listed and its segment skipped.
JpegStream parseJpeg(const std::vector<uint8_t>& bytes) {
    JpegStream s;
    size_t pos = 0;
    // Captures by reference, so the offset is where the walk stands at the time of the call. For a
    // fault inside a payload that is the end of the segment, as pos has already moved on.
    auto fail = [&](const std::string& why) {
        s.problem = why + " at offset " + std::to_string(pos);
        return s;
    };
    if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) return fail("no SOI");
    s.markers.push_back(0xD8);
    pos = 2;
    while (true) {
        if (pos + 2 > bytes.size() || bytes[pos] != 0xFF) return fail("no marker");
        const uint8_t marker = bytes[pos + 1];
        pos += 2;
        s.markers.push_back(marker);
        // EOI has no length field, so it must be handled before one is read. It also has to be the
        // very end, which is how leftovers of an older, longer file would show.
        if (marker == 0xD9) {
            if (pos != bytes.size()) return fail("bytes after EOI");
            return s;
        }
        if (pos + 2 > bytes.size()) return fail("cut segment");
        // Big-endian, and the length counts its own two bytes: 0x00 0x10 means 14 bytes of
        // payload. A value below 2 would make the payload range below run backwards.
        const size_t length = size_t(bytes[pos]) << 8 | bytes[pos + 1];
        if (length < 2 || pos + length > bytes.size()) return fail("bad segment length");
        std::vector<uint8_t> p(bytes.begin() + long(pos + 2), bytes.begin() + long(pos + length));
        // Moving on before the payload is looked at leaves pos on the first entropy-coded byte
        // when the segment is an SOS.
        pos += length;
        if (marker == 0xE0) {
            s.app0 = p;
        } else if (marker == 0xDB) {
            // One segment may hold several tables, each an id byte and 64 entries. The high four
            // bits of the id byte give the precision, 0 for 8-bit entries.
            for (size_t i = 0; i < p.size();) {
                if ((p[i] >> 4) != 0 || i + 65 > p.size()) return fail("not an 8-bit DQT");
                std::vector<int> table(p.begin() + long(i + 1), p.begin() + long(i + 65));
                s.quantTables[p[i] & 15] = table;
                i += 65;
            }
        } else if (marker == 0xC4) {
            // Each table takes 17 bytes, its class and id and the 16 counts, plus as many values
            // as the counts add up to. A DC table of 12 values takes 29, and the next one starts
            // right after it.
            for (size_t i = 0; i < p.size();) {
                if (i + 17 > p.size()) return fail("cut DHT");
                HuffmanTable t;
                t.counts.assign(p.begin() + long(i + 1), p.begin() + long(i + 17));
                size_t n = 0;
                for (uint8_t c : t.counts) n += c;
                if (i + 17 + n > p.size()) return fail("cut DHT values");
                t.values.assign(p.begin() + long(i + 17), p.begin() + long(i + 17 + n));
                // The first byte holds the class, 0 for DC and 1 for AC, above the table id, so
                // 0x11 is AC table 1.
                s.huffmanTables[(p[i] >> 4) * 16 + (p[i] & 15)] = t;
                i += 17 + n;
            }
        } else if (marker == 0xC0) {
            // The six fixed bytes must be there before p[5], the component count, can be trusted
            // to size the rest: three components make 15 bytes.
            if (p.size() < 6) return fail("cut SOF0");
            s.precision = p[0];
            // The frame header gives the height before the width.
            s.height = p[1] << 8 | p[2];
            s.width = p[3] << 8 | p[4];
            if (p.size() != 6 + 3 * size_t(p[5])) return fail("bad SOF0 length");
            for (int c = 0; c < p[5]; ++c)
                s.frame.push_back({p[6 + 3 * c], p[7 + 3 * c], p[8 + 3 * c]});
        } else if (marker == 0xDA) {
            // A count, two bytes for each component and three closing bytes: 10 bytes for three
            // components, 6 for one.
            if (p.empty() || p.size() != 1 + 2 * size_t(p[0]) + 3) return fail("bad SOS length");
            for (int c = 0; c < p[0]; ++c) s.scanComponents.push_back(p[1 + 2 * c]);
            const size_t tail = 1 + 2 * size_t(p[0]);
            // A sequential scan covers all coefficients, 0 to 63, in one go, with no successive
            // approximation. Anything else belongs to a progressive stream.
            if (p[tail] != 0 || p[tail + 1] != 63 || p[tail + 2] != 0)
                return fail("not a sequential scan");
            // Entropy-coded data runs to the next marker that is not a stuffed
            // zero or a restart marker.
            while (pos + 1 < bytes.size()) {
                if (bytes[pos] == 0xFF && bytes[pos + 1] != 0x00) {
                    // Restart markers have no length field. Left to the outer loop, one would have
                    // the scan data after it read as a segment length.
                    if (bytes[pos + 1] >= 0xD0 && bytes[pos + 1] <= 0xD7) {
                        ++s.restartMarkersInScan;
                        pos += 2;
                        continue;
                    }
                    // pos stays on the 0xFF, so the outer loop reads this marker as the next one.
                    // If the data runs out instead, the outer loop reports "no marker".
                    break;
                }
                // A stuffed pair 0xFF 0x00 is passed in two steps, since its zero cannot start a
                // marker.
                ++pos;
            }
        }
    }
}

// Consecutive repeats folded: DQT DQT becomes DQT.
std::vector<uint8_t> markerKinds(const std::vector<uint8_t>& markers) {
    // Only neighbours are folded, so the order of the kinds still counts, while a writer may put
    // its tables in one segment or in several.
    std::vector<uint8_t> kinds;
    for (uint8_t m : markers)
        if (kinds.empty() || kinds.back() != m) kinds.push_back(m);
    return kinds;
}

// EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
// value. A failed save is recorded and the read goes on.
std::vector<uint8_t> saveToBytes(Picture& picture, const std::string& path) {
    EXPECT_TRUE(picture.Save(path, FORMAT_JPEG)) << picture.lastError();
    return readFile(path);
}

TEST(JpegSave, AnnexKTablesAsWrittenHere) {
    // Guards the expected tables themselves: counts and values agree and no
    // symbol repeats.
    for (const HuffmanTable* t : {&DC_LUMINANCE, &DC_CHROMINANCE, &AC_LUMINANCE, &AC_CHROMINANCE}) {
        size_t n = 0;
        for (uint8_t c : t->counts) n += c;
        EXPECT_EQ(n, t->values.size());
        // Sorting a copy brings equal symbols side by side for adjacent_find and leaves the
        // table's own order alone.
        std::vector<uint8_t> sorted = t->values;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
    }
    // 16 zero runs times 10 coefficient sizes, plus the end-of-block and sixteen-zeros symbols.
    EXPECT_EQ(AC_LUMINANCE.values.size(), 162u);
    EXPECT_EQ(AC_CHROMINANCE.values.size(), 162u);
}

TEST(JpegSave, ColourStreamHoldsExactlyTheBaselineJfifParts) {
    ScratchDir dir;
    // Both sides of 50, where the scaling formula changes, the ends of the range, and 0 and 255
    // outside it, which must act as 1 and 100.
    const int qualities[] = {0, 1, 25, 49, 50, 51, 85, 99, 100, 255};
    for (int q : qualities) {
        SCOPED_TRACE("quality " + std::to_string(q));
        Picture picture;
        // Neither side is a multiple of 16, the size of a coding unit with 2 x 2 sampling. The
        // frame must give 37 x 23, not the padded 48 x 32.
        RasterImage image = test::gradientPicture(37, 23);
        image.xDpi = 70000;  // cut to 16 bits: 70000 & 0xFFFF = 4464
        image.yDpi = 300;
        picture.assign(image, FORMAT_PNG);
        picture.SetJpegQuality(uint8_t(q));
        const JpegStream s = parseJpeg(saveToBytes(picture, dir.file("q.jpg")));
        ASSERT_EQ(s.problem, "");

        EXPECT_EQ(markerKinds(s.markers),
                  (std::vector<uint8_t>{0xD8, 0xE0, 0xDB, 0xC0, 0xC4, 0xDA, 0xD9}));
        // markerKinds hides direct repeats, so that there is one scan and one APP0 is counted on
        // the unfolded list.
        EXPECT_EQ(std::count(s.markers.begin(), s.markers.end(), 0xDA), 1);
        EXPECT_EQ(std::count(s.markers.begin(), s.markers.end(), 0xE0), 1);
        EXPECT_EQ(s.restartMarkersInScan, 0);

        // The identifier with its zero, version 1.1, unit 1 for dots per inch, the two densities
        // high byte first, and a thumbnail of 0 x 0. 70000 >> 8 is 273 and needs the mask to fit a
        // byte: 17 and 112 make 4464.
        const std::vector<uint8_t> app0{'J', 'F', 'I', 'F', 0, 1, 1, 1,
                                        70000 >> 8 & 0xFF, 70000 & 0xFF, 300 >> 8, 300 & 0xFF, 0, 0};
        EXPECT_EQ(s.app0, app0);

        // ASSERT here, as at() below would throw on a missing table.
        ASSERT_EQ(s.quantTables.size(), 2u);
        EXPECT_EQ(s.quantTables.at(0), scaledTable(LUMINANCE_QUANT, q));
        EXPECT_EQ(s.quantTables.at(1), scaledTable(CHROMINANCE_QUANT, q));

        EXPECT_EQ(s.precision, 8);
        EXPECT_EQ(s.width, 37);
        EXPECT_EQ(s.height, 23);
        // Luminance at 2 x 2 against 1 x 1 halves both chrominance components in each direction.
        // They share quantisation table 1.
        EXPECT_EQ(s.frame, (std::vector<Component>{{1, 0x22, 0}, {2, 0x11, 1}, {3, 0x11, 1}}));

        ASSERT_EQ(s.huffmanTables.size(), 4u);
        const std::pair<int, const HuffmanTable*> expected[] = {
            {0x00, &DC_LUMINANCE}, {0x10, &AC_LUMINANCE},
            {0x01, &DC_CHROMINANCE}, {0x11, &AC_CHROMINANCE}};
        for (const auto& [key, table] : expected) {
            ASSERT_EQ(s.huffmanTables.count(key), 1u) << key;
            EXPECT_EQ(s.huffmanTables.at(key).counts, table->counts) << key;
            EXPECT_EQ(s.huffmanTables.at(key).values, table->values) << key;
        }
        EXPECT_EQ(s.scanComponents, (std::vector<int>{1, 2, 3}));
    }
}

TEST(JpegSave, GreyPaletteGivesOneComponentAndRaisedToColourThree) {
    ScratchDir dir;
    Picture picture;
    RasterImage image = test::greyPalettePicture(20, 12);
    image.xDpi = 72;
    // 65608 & 0xFFFF = 72, so both densities come out alike in the APP0 expected below.
    image.yDpi = 65535 + 73;  // cut: 72
    picture.assign(image, FORMAT_JPEG);
    picture.SetJpegQuality(85);

    const JpegStream grey = parseJpeg(saveToBytes(picture, dir.file("grey.jpg")));
    ASSERT_EQ(grey.problem, "");
    EXPECT_EQ(markerKinds(grey.markers),
              (std::vector<uint8_t>{0xD8, 0xE0, 0xDB, 0xC0, 0xC4, 0xDA, 0xD9}));
    EXPECT_EQ(grey.app0, (std::vector<uint8_t>{'J', 'F', 'I', 'F', 0, 1, 1, 1, 0, 72, 0, 72, 0, 0}));
    // A single component needs no subsampling, and it brings only the luminance tables with it:
    // one DQT table and two Huffman tables.
    EXPECT_EQ(grey.frame, (std::vector<Component>{{1, 0x11, 0}}));
    ASSERT_EQ(grey.quantTables.size(), 1u);
    EXPECT_EQ(grey.quantTables.at(0), scaledTable(LUMINANCE_QUANT, 85));
    ASSERT_EQ(grey.huffmanTables.size(), 2u);
    EXPECT_EQ(grey.huffmanTables.at(0x00).values, DC_LUMINANCE.values);
    EXPECT_EQ(grey.huffmanTables.at(0x10).values, AC_LUMINANCE.values);
    EXPECT_EQ(grey.scanComponents, (std::vector<int>{1}));

    // The same picture, now at 24 bits, must switch to three components: the choice follows the
    // current pixels and not the format it was assigned with.
    ASSERT_TRUE(picture.IncreaseBpp(24));
    const JpegStream colour = parseJpeg(saveToBytes(picture, dir.file("colour.jpg")));
    ASSERT_EQ(colour.problem, "");
    EXPECT_EQ(colour.frame, (std::vector<Component>{{1, 0x22, 0}, {2, 0x11, 1}, {3, 0x11, 1}}));
    EXPECT_EQ(colour.scanComponents, (std::vector<int>{1, 2, 3}));
}

TEST(JpegSave, RowsGoTopDownAsRedGreenBlue) {
    // Top half red, bottom half blue: a swap of channels or of row order shows.
    ScratchDir dir;
    RasterImage image;
    std::string error;
    ASSERT_TRUE(allocateRaster(image, 32, 32, 24, false, error));
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 32; ++x) {
            // Three bytes to a pixel with red first, so p[0] is red and p[2] is blue.
            uint8_t* p = image.row(y) + 3 * x;
            p[0] = y < 16 ? 230 : 10;
            p[2] = y < 16 ? 10 : 230;
        }
    Picture picture;
    picture.assign(image, FORMAT_BMP);
    // High quality keeps the loss well inside the margins of the checks below, which ask for over
    // 200 where 230 was written and under 40 where 10 was.
    picture.SetJpegQuality(95);
    ASSERT_TRUE(picture.Save(dir.file("rb.jpg"), FORMAT_JPEG)) << picture.lastError();
    Picture back;
    ASSERT_TRUE(back.Load(dir.file("rb.jpg"), 0)) << back.lastError();
    const RasterImage& r = back.raster();
    // Rows 2 and 29 lie far from the colour edge at row 16, where the halved chrominance may
    // blend. With rows bottom first, row 2 would come back blue.
    EXPECT_GT(r.row(2)[3 * 5], 200);
    EXPECT_LT(r.row(2)[3 * 5 + 2], 40);
    EXPECT_LT(r.row(29)[3 * 5], 40);
    EXPECT_GT(r.row(29)[3 * 5 + 2], 200);
}

TEST(JpegSave, RefusesBeforeTouchingTheFile) {
    ScratchDir dir;
    RasterImage fourBit;
    RasterImage colourPalette;
    RasterImage almostGrey = test::greyPalettePicture(8, 8);
    std::string error;
    ASSERT_TRUE(allocateRaster(fourBit, 8, 8, 4, false, error));
    // Steps of 17 spread 16 entries over 0 to 255. The palette is pure grey, so only the depth can
    // be the reason for the refusal.
    for (size_t i = 0; i < 16; ++i) fourBit.palette[i] = {uint8_t(i * 17), uint8_t(i * 17), uint8_t(i * 17)};
    ASSERT_TRUE(allocateRaster(colourPalette, 8, 8, 8, false, error));
    for (size_t i = 0; i < 256; ++i) colourPalette.palette[i] = {uint8_t(i), 0, uint8_t(255 - i)};
    // One blue value off by one in a palette that is otherwise grey: near enough does not count as
    // grey.
    almostGrey.palette[200] = {200, 200, 201};
    RasterImage oneBit;
    ASSERT_TRUE(allocateRaster(oneBit, 8, 8, 1, false, error));
    oneBit.palette[1] = {255, 255, 255};

    struct Case {
        const char* name;
        std::optional<RasterImage> image;
        int code;
        const char* reason;
    } cases[] = {
        {"invalid picture", std::nullopt, FORMAT_JPEG, "no picture"},
        {"4-bit grey ramp", fourBit, FORMAT_JPEG, "4-bit"},
        {"1-bit black and white", oneBit, FORMAT_JPEG, "1-bit"},
        {"8-bit colour palette", colourPalette, FORMAT_JPEG, "grey palette"},
        {"8-bit palette one entry off grey", almostGrey, FORMAT_JPEG, "grey palette"},
        {"format code BMP", test::gradientPicture(8, 8), FORMAT_BMP, "format code 1"},
        {"format code 0", test::gradientPicture(8, 8), FORMAT_NONE, "format code 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Picture picture;
        // Without an image the picture stays as constructed, which is the "no picture" case.
        if (c.image) picture.assign(*c.image, FORMAT_PNG);
        // The cases share this path, so a file left behind by one of them would also fail the ones
        // after it.
        const std::string fresh = dir.file("fresh.jpg");
        EXPECT_FALSE(picture.Save(fresh, c.code));
        EXPECT_FALSE(std::filesystem::exists(fresh));
        EXPECT_NE(picture.lastError().find(fresh + ": "), std::string::npos) << picture.lastError();
        EXPECT_NE(picture.lastError().find(c.reason), std::string::npos) << picture.lastError();
        // An existing file is not truncated by a refusal.
        const std::string existing = dir.file("existing.jpg");
        test::writeFile(existing, std::string("keep me"));
        // Opening a file for writing would already empty it, so the refusal has to come before the
        // open.
        EXPECT_FALSE(picture.Save(existing, c.code));
        EXPECT_EQ(readFile(existing), (std::vector<uint8_t>{'k', 'e', 'e', 'p', ' ', 'm', 'e'}));
    }
}

TEST(JpegSave, FailsOnPathsThatCannotBeWritten) {
    ScratchDir dir;
    Picture picture;
    picture.assign(test::gradientPicture(64, 64), FORMAT_BMP);
    const std::string cases[] = {
        dir.file("no-such-folder/out.jpg"),  // cannot be created
        dir.path().string(),                 // a folder
        "/dev/full",                         // created, but every write fails
    };
    for (const std::string& path : cases) {
        // This device is missing on some systems; the other two paths are tried everywhere.
        if (path == "/dev/full" && !std::filesystem::exists(path)) continue;
        SCOPED_TRACE(path);
        EXPECT_FALSE(picture.Save(path, FORMAT_JPEG));
        // rfind with position 0 matches only at the start, so the message must begin with the
        // path.
        EXPECT_EQ(picture.lastError().rfind(path + ": ", 0), 0u) << picture.lastError();
    }
    // Failed saves must leave the picture usable, and the next one that works must clear the old
    // error text.
    EXPECT_TRUE(picture.IsValid());
    EXPECT_TRUE(picture.Save(dir.file("fine.jpg"), FORMAT_JPEG)) << picture.lastError();
    EXPECT_EQ(picture.lastError(), "");
}

TEST(JpegSave, TruncatesAnExistingFile) {
    ScratchDir dir;
    const std::string path = dir.file("old.jpg");
    // Far longer than a 16 x 16 JPEG. If the old bytes stayed behind the new stream, parseJpeg
    // would report "bytes after EOI".
    test::writeFile(path, std::vector<uint8_t>(200000, 0xAB));
    Picture picture;
    picture.assign(test::gradientPicture(16, 16), FORMAT_BMP);
    ASSERT_TRUE(picture.Save(path, FORMAT_JPEG)) << picture.lastError();
    EXPECT_EQ(parseJpeg(readFile(path)).problem, "");
}

}  // namespace
}  // namespace picarta
