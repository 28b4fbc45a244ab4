// The viewer's JPEG decoder on the host: its pictures against libjpeg's, and
// every way a stream can be refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "jpeg.h"
#include "jpeg_internal.h"
#include "jpeg_reference.h"

using namespace picarta::test;

namespace {

// What one jpegDecode call gave back: its result code, the picture's details and the whole screen
// it drew on. The tests compare complete screens, so pixels around a small picture count as much
// as those inside it.
struct Decoded {
    JpegResult result;
    JpegInfo info;
    std::vector<uint16_t> screen;
};

// Decodes from a heap block of exactly the stream's size, so that reading
// past its end shows up under AddressSanitizer.
Decoded decode(const std::vector<uint8_t>& stream) {
    Decoded d;
    // The fill is a value other than black, so a pixel the decoder never writes stays visible as
    // 0x1234. SmallPictureIsCentredOnBlack depends on this: with a buffer of zeros, a border left
    // untouched would pass as one painted black.
    d.screen.assign(SCREEN_W * SCREEN_H, 0x1234);
    // An empty stream still gets a block of one byte, while the length handed to jpegDecode stays
    // 0.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[stream.size() ? stream.size() : 1]);
    std::copy(stream.begin(), stream.end(), exact.get());
    d.result = jpegDecode(exact.get(), uint32_t(stream.size()), d.screen.data(), &d.info);
    return d;
}

// With the default seed, cases that differ only in their options encode the same test picture.
// Tests that need several distinct pictures of one size pass seeds of their own.
std::vector<uint8_t> picture(int w, int h, const JpegOptions& options, unsigned seed = 1) {
    return encodeJpeg(makeTestPicture(w, h, seed), w, h, options);
}

// Offset of the first marker 'code' in a stream from `from` on, or npos.
size_t findMarker(const std::vector<uint8_t>& s, uint8_t code, size_t from = 0) {
    // This is a plain byte search that doesn't step from segment to segment. In entropy-coded data
    // an FF is followed by a stuffed 00 or a restart marker, so scan data gives no false hit for a
    // table or scan marker. Writing the bound as i + 1 < size keeps an empty stream from wrapping
    // size() - 1 round to a huge number.
    for (size_t i = from; i + 1 < s.size(); ++i)
        if (s[i] == 0xFF && s[i + 1] == code) return i;
    return std::string::npos;
}

// An edit of a stream, for the tables of cases below.
using Mutation = void (*)(std::vector<uint8_t>&);

// The name becomes part of the GoogleTest test name, so it has to be unique within its table and
// made of letters, digits and underscores only.
struct PictureCase {
    const char* name;
    int width, height;
    JpegOptions options;
};

// The arguments are the luma sampling factors across and down: (2, 2) is 4:2:0, (2, 1) is 4:2:2,
// (1, 2) is 4:4:0 and (1, 1) is 4:4:4.
JpegOptions sampled(int h, int v) {
    JpegOptions o;
    o.lumaH = h;
    o.lumaV = v;
    return o;
}
JpegOptions grey() {
    JpegOptions o;
    o.grey = true;
    return o;
}
// Like the other helpers that take options, it changes its own copy and returns it, so calls can
// be nested: withRestart(progressive(sampled(2, 2)), 5) sets all three properties and leaves no
// shared state behind.
JpegOptions withRestart(JpegOptions o, unsigned interval) {
    o.restartInterval = interval;
    return o;
}
JpegOptions progressive(JpegOptions o) {
    o.progressive = true;
    return o;
}
JpegOptions quality(JpegOptions o, int q) {
    o.quality = q;
    return o;
}
JpegOptions rgb() {
    JpegOptions o;
    o.rgb = true;
    return o;
}

// The sizes are chosen cases. 101x75 at 4:2:0 doesn't fill its last 16x16 MCUs: it takes 7 by 5 of
// them, 112x80 samples. 320x250 and 300x200 exceed the screen. The progressive pictures with three
// full-size planes are 160x112, since that needs 53760 coefficients, whereas 240x160 would need
// 115200 and be refused as too large.
const PictureCase pictureCases[] = {
    {"baseline_420", 240, 160, sampled(2, 2)},
    {"baseline_422", 240, 160, sampled(2, 1)},
    {"baseline_440", 240, 160, sampled(1, 2)},
    {"baseline_444", 240, 160, sampled(1, 1)},
    {"grey", 240, 160, grey()},
    {"restart_every_3_mcus", 240, 160, withRestart(sampled(2, 2), 3)},
    {"restart_every_mcu_422", 240, 160, withRestart(sampled(2, 1), 1)},
    {"progressive_420", 240, 160, progressive(sampled(2, 2))},
    {"progressive_grey", 240, 160, progressive(grey())},
    {"progressive_422", 240, 160, progressive(sampled(2, 1))},
    {"progressive_444_small", 160, 112, progressive(sampled(1, 1))},
    {"progressive_restart", 240, 160, withRestart(progressive(sampled(2, 2)), 5)},
    {"small_centred_420", 64, 48, sampled(2, 2)},
    {"odd_size_420", 101, 75, sampled(2, 2)},
    {"odd_size_progressive", 99, 77, progressive(sampled(2, 2))},
    {"larger_than_screen", 320, 250, sampled(2, 2)},
    {"larger_progressive_grey", 300, 200, progressive(grey())},
    {"quality_30", 240, 160, quality(sampled(2, 2), 30)},
    {"quality_98", 240, 160, quality(sampled(2, 2), 98)},
    {"rgb", 240, 160, rgb()},
    {"rgb_progressive", 160, 112, progressive(rgb())},
    {"rgb_odd_size", 101, 75, rgb()},
};

class DecodesLikeLibjpeg : public testing::TestWithParam<PictureCase> {};

// The size reported in info has to be the picture's own, even where the picture is larger than the
// screen. The pixels are compared with a tolerance, because two correct decoders may round
// differently; exact equality is kept for tests that compare this decoder with itself.
TEST_P(DecodesLikeLibjpeg, WithinTolerance) {
    const PictureCase& c = GetParam();
    std::vector<uint8_t> stream = picture(c.width, c.height, c.options);
    ASSERT_FALSE(stream.empty());
    Decoded d = decode(stream);
    ASSERT_EQ(d.result, JPEG_OK) << jpegResultText(d.result);
    EXPECT_EQ(d.info.width, c.width);
    EXPECT_EQ(d.info.height, c.height);
    EXPECT_EQ(d.info.progressive, c.options.progressive ? 1 : 0);
    ScreenDifference diff = compareScreens(d.screen, referenceScreen(stream));
    EXPECT_TRUE(closeEnough(diff)) << diff.describe();
}

INSTANTIATE_TEST_SUITE_P(Pictures, DecodesLikeLibjpeg, testing::ValuesIn(pictureCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The decoder keeps its Huffman tables from one picture to the next when the
// next brings the same ones: pictures with tables of their own, in turn with
// ones with the standard tables, must each decode by their own tables, and
// the same whether their tables were built afresh or kept.
TEST(JpegDecoder, EachPictureDecodesByItsOwnHuffmanTables) {
    JpegOptions own;
    own.optimize = true;
    // The order makes the tables change in each direction: standard to own, own to another
    // picture's own, own back to standard, and standard to own again. Tables wrongly kept across
    // any of these steps would spoil the next picture.
    const std::vector<uint8_t> streams[] = {
        picture(240, 160, JpegOptions(), 1), picture(240, 160, own, 1), picture(240, 160, own, 2),
        picture(240, 160, JpegOptions(), 2), picture(240, 160, own, 3)};
    // Both streams hold the same picture at the same settings, so a difference in size can only
    // come from the optimised Huffman tables. Without it the test would pass while using standard
    // tables throughout.
    ASSERT_NE(streams[1].size(), streams[0].size()) << "the encoder made no tables of its own";
    for (const auto& stream : streams) {
        Decoded afresh = decode(stream);
        ASSERT_EQ(afresh.result, JPEG_OK) << jpegResultText(afresh.result);
        ScreenDifference diff = compareScreens(afresh.screen, referenceScreen(stream));
        EXPECT_TRUE(closeEnough(diff)) << diff.describe();
        // The same stream comes again with nothing decoded in between, so its tables are the ones
        // already in place. The result must match pixel for pixel, not just within the tolerance.
        Decoded kept = decode(stream);
        EXPECT_EQ(kept.screen, afresh.screen);
    }
}

// Tables 2 and 3 of each class live apart from 0 and 1 (jpegHuffTables):
// a stream whose tables and scans name 2 and 3 instead of 0 and 1 gives the
// same screen, sequential and progressive.
TEST(JpegDecoder, HuffmanTablesTwoAndThreeDecodeAsZeroAndOne) {
    for (const JpegOptions& options : {sampled(2, 2), progressive(sampled(2, 2))}) {
        const std::vector<uint8_t> original = picture(96, 64, options);
        std::vector<uint8_t> moved = original;
        for (size_t at = findMarker(moved, 0xC4); at != std::string::npos;
             at = findMarker(moved, 0xC4, at + 2)) {
            // A segment's length is big-endian and counts its own two bytes but not the two of the
            // marker, hence at + 2 plus the length.
            const size_t end = at + 2 + ((size_t(moved[at + 2]) << 8) | moved[at + 3]);
            // One DHT segment may hold several tables in a row. Each is a byte for class and
            // index, 16 counts of codes per length, and then as many symbols as the counts add up
            // to, so the next table starts 17 + symbols further on.
            for (size_t t = at + 4; t + 17 <= end;) {
                // The class is in the high half of the byte and the index in the low half. Adding
                // 2 turns 0x00 into 0x02 and 0x11 into 0x13, and leaves the class alone as long as
                // the index was 0 or 1.
                moved[t] = uint8_t(moved[t] + 2);  // class and index: index + 2
                size_t symbols = 0;
                for (int l = 1; l <= 16; ++l) symbols += moved[t + size_t(l)];
                t += 17 + symbols;
            }
        }
        for (size_t at = findMarker(moved, 0xDA); at != std::string::npos;
             at = findMarker(moved, 0xDA, at + 2)) {
            // After the scan header's component count at offset 4 come pairs of component id and
            // table byte, so the table bytes are at offsets 6, 8 and 10. The DC index is the high
            // half and the AC index the low half; adding 0x22 moves both by 2, for example 0x11 to
            // 0x33.
            for (size_t c = 0; c < moved[at + 4]; ++c) moved[at + 6 + 2 * c] += 0x22;  // Td, Ta
        }
        const Decoded a = decode(original), b = decode(moved);
        ASSERT_EQ(a.result, JPEG_OK);
        EXPECT_EQ(b.result, JPEG_OK) << jpegResultText(b.result);
        EXPECT_EQ(a.screen, b.screen);
    }
}

TEST(JpegDecoder, SmallPictureIsCentredOnBlack) {
    Decoded d = decode(picture(64, 48, sampled(2, 2)));
    ASSERT_EQ(d.result, JPEG_OK);
    // On the 240x160 screen this gives left = 88 and top = 56, so the picture covers columns 88 to
    // 151 and rows 56 to 103.
    int left = (SCREEN_W - 64) / 2, top = (SCREEN_H - 48) / 2;
    for (int y = 0; y < SCREEN_H; ++y) {
        for (int x = 0; x < SCREEN_W; ++x) {
            bool inside = x >= left && x < left + 64 && y >= top && y < top + 48;
            if (!inside) {
                ASSERT_EQ(d.screen[y * SCREEN_W + x], 0) << x << "," << y;
            }
        }
    }
    // the test picture's top-left corner is not black
    EXPECT_NE(d.screen[top * SCREEN_W + left], 0);
}

// ---- RGB or YCbCr ---------------------------------------------------------

// The segment that starts at marker `code` (its two marker bytes, length
// and data), cut out.
void removeSegment(std::vector<uint8_t>& s, uint8_t code) {
    size_t at = findMarker(s, code);
    // A failed ASSERT leaves only this function, not the test that called it, and it compiles only
    // in functions returning void. That is why the stream edits change their argument instead of
    // returning a new stream.
    ASSERT_NE(at, std::string::npos);
    size_t length = size_t(s[at + 2]) << 8 | s[at + 3];
    s.erase(s.begin() + long(at), s.begin() + long(at + 2 + length));
}

// The component ids of the frame header and of every scan header.
void setComponentIds(std::vector<uint8_t>& s, const uint8_t (&ids)[3]) {
    // A baseline stream has SOF0 and a progressive one SOF2. findMarker returns npos for the
    // absent one, which is the largest size_t, so min picks the marker that is there.
    size_t sof = std::min(findMarker(s, 0xC0), findMarker(s, 0xC2));
    // The component entries begin 10 bytes after the marker's start: marker 2, length 2, precision
    // 1, height 2, width 2, count 1. Each entry takes 3 bytes, with the id first.
    for (int i = 0; i < 3; ++i) s[sof + 10 + 3 * size_t(i)] = ids[i];
    for (size_t at = 0; at + 1 < s.size(); ++at) {
        if (s[at] != 0xFF || s[at + 1] != 0xDA) continue;
        for (size_t i = 0; i < s[at + 4]; ++i) {
            uint8_t& id = s[at + 5 + 2 * i];
            // The frame header is rewritten by position, but scan ids are recognised by their
            // letters, because a scan may list fewer than three components. The stream must
            // therefore still carry 'R', 'G' and 'B' here. The loop goes on after a replacement,
            // so the new ids must not be a capital G or B: an 'R' changed to 'G' would match again
            // on the next turn.
            for (int c = 0; c < 3; ++c)
                if (id == uint8_t("RGB"[c])) id = ids[c];
        }
    }
}

// Offset 2, used by most callers, is just behind the two-byte start-of-image marker, so the
// segment lands ahead of all the others.
void insertAt(std::vector<uint8_t>& s, size_t at, const std::vector<uint8_t>& bytes) {
    s.insert(s.begin() + long(at), bytes.begin(), bytes.end());
}

// The length of 16 counts itself and the 14 bytes after it, but not the marker, so the whole
// segment is 18 bytes long.
const std::vector<uint8_t> jfifSegment = {0xFF, 0xE0, 0,   16, 'J', 'F', 'I', 'F', 0,
                                          1,    1,    0,   0,  1,   0,   1,   0,   0};

// The transform is the last of the 12 data bytes behind the length. 0 stands for no transform, 1
// for YCbCr and 2 for YCCK.
std::vector<uint8_t> adobeSegment(uint8_t transform) {
    return {0xFF, 0xEE, 0, 14, 'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, transform};
}

// Each stream is encoded as RGB, and the edit changes only what its markers say. The flag is the
// reading expected of the decoder, not the truth about the samples: where it is false, both
// decoders convert RGB samples as if they were YCbCr, and their odd colours must still agree.
struct ColourRuleCase {
    const char* name;
    bool progressive;
    Mutation edit;  // on an RGB stream: an Adobe segment (transform 0) and ids 'R', 'G', 'B'
    bool rgb;
};

// Together the cases fix an order of precedence. A JFIF segment means YCbCr whatever else is
// there; without one, an Adobe segment decides by its transform; with neither, the component ids
// decide, and only capital R, G, B mean RGB.
const ColourRuleCase colourRuleCases[] = {
    {"adobe_0_and_rgb_ids", false, [](std::vector<uint8_t>&) {}, true},
    {"rgb_ids_alone", false, [](std::vector<uint8_t>& s) { removeSegment(s, 0xEE); }, true},
    {"adobe_0_with_ids_1_2_3", false,
     [](std::vector<uint8_t>& s) { setComponentIds(s, {1, 2, 3}); }, true},
    {"adobe_1", false,
     [](std::vector<uint8_t>& s) {
         // The old segment goes first. Otherwise the stream would hold two Adobe segments, the one
         // with transform 0 coming after the new one, and the case would test which of them
         // counts.
         removeSegment(s, 0xEE);
         insertAt(s, 2, adobeSegment(1));
     },
     false},
    {"adobe_2_taken_as_ycbcr", false,
     [](std::vector<uint8_t>& s) {
         removeSegment(s, 0xEE);
         insertAt(s, 2, adobeSegment(2));
     },
     false},
    {"jfif_outweighs_adobe_0", false, [](std::vector<uint8_t>& s) { insertAt(s, 2, jfifSegment); },
     false},
    {"jfif_outweighs_rgb_ids", false,
     [](std::vector<uint8_t>& s) {
         removeSegment(s, 0xEE);
         insertAt(s, 2, jfifSegment);
     },
     false},
    {"adobe_segment_too_short_is_no_adobe_segment", false,
     [](std::vector<uint8_t>& s) {
         removeSegment(s, 0xEE);
         // The length of 13 leaves 11 data bytes, one short of the transform. The ids are changed
         // as well, since 'R', 'G', 'B' would mean RGB on their own; with 1, 2, 3 the stream has
         // nothing left that says RGB.
         insertAt(s, 2, {0xFF, 0xEE, 0, 13, 'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0});
         setComponentIds(s, {1, 2, 3});
     },
     false},
    {"lower_case_ids", false,
     [](std::vector<uint8_t>& s) {
         removeSegment(s, 0xEE);
         setComponentIds(s, {'r', 'g', 'b'});
     },
     false},
    {"progressive_rgb", true, [](std::vector<uint8_t>&) {}, true},
    {"adobe_1_after_the_first_scan_changes_nothing", true,
     [](std::vector<uint8_t>& s) {
         removeSegment(s, 0xEE);
         // The second search starts two bytes past the first scan's marker, or it would find that
         // marker again. With the Adobe segment removed, the ids have already settled on RGB by
         // the first scan, and the segment put in front of the second scan must not overturn that.
         size_t second = findMarker(s, 0xDA, findMarker(s, 0xDA) + 2);
         ASSERT_NE(second, std::string::npos);
         insertAt(s, second, adobeSegment(1));
     },
     true},
};

class ColoursAsLibjpegSeesThem : public testing::TestWithParam<ColourRuleCase> {};

TEST_P(ColoursAsLibjpegSeesThem, RgbOrYcbcr) {
    const ColourRuleCase& c = GetParam();
    JpegOptions options = rgb();
    options.progressive = c.progressive;
    std::vector<uint8_t> stream = picture(96, 64, options);
    c.edit(stream);
    Decoded d = decode(stream);
    ASSERT_EQ(d.result, JPEG_OK) << jpegResultText(d.result);
    // jpegDec is the decoder's own global state, read here after the decode. Checking it as well
    // as the pixels tells a wrong choice of colour space from an inaccurate conversion.
    EXPECT_EQ(jpegDec.rgb != 0, c.rgb);
    ScreenDifference diff = compareScreens(d.screen, referenceScreen(stream));
    EXPECT_TRUE(closeEnough(diff)) << diff.describe();
}

INSTANTIATE_TEST_SUITE_P(Markers, ColoursAsLibjpegSeesThem, testing::ValuesIn(colourRuleCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- refusals ------------------------------------------------------------

struct RefusalCase {
    // One way to spoil the stream from base420, with the result code and the exact message it must
    // lead to.
    const char* name;
    Mutation mutate;
    JpegResult expected;
    const char* text;
};

std::vector<uint8_t> base420() { return picture(48, 32, sampled(2, 2)); }

// Only the marker code changes; the header behind it still describes a baseline picture, so the
// refusal has to come from the code alone. The stream must have an SOF0 marker, which base420
// provides.
void setSof(std::vector<uint8_t>& s, uint8_t code) { s[findMarker(s, 0xC0) + 1] = code; }

// Counted from the FF of the SOF0 marker, the edits use these offsets: 4 for the precision, 7 and
// 8 for the width, 9 for the component count, 11 for the first component's sampling factors and 12
// for its quantisation table. From the scan marker, 5 is the first component's id and 6 its
// Huffman tables.
const RefusalCase refusalCases[] = {
    {"empty", [](std::vector<uint8_t>& s) { s.clear(); }, JPEG_NOT_JPEG, "not a JPEG picture"},
    {"png_signature", [](std::vector<uint8_t>& s) { s = {0x89, 'P', 'N', 'G', 13, 10, 26, 10}; },
     JPEG_NOT_JPEG, "not a JPEG picture"},
    {"lossless", [](std::vector<uint8_t>& s) { setSof(s, 0xC3); }, JPEG_LOSSLESS,
     "lossless JPEG not supported"},
    {"hierarchical", [](std::vector<uint8_t>& s) { setSof(s, 0xC5); }, JPEG_HIERARCHICAL,
     "hierarchical JPEG not supported"},
    {"arithmetic_sof9", [](std::vector<uint8_t>& s) { setSof(s, 0xC9); }, JPEG_ARITHMETIC,
     "arithmetic-coded JPEG not supported"},
    {"twelve_bit", [](std::vector<uint8_t>& s) { s[findMarker(s, 0xC0) + 4] = 12; },
     JPEG_PRECISION, "12-bit JPEG not supported"},
    {"two_components",
     [](std::vector<uint8_t>& s) { s[findMarker(s, 0xC0) + 9] = 2; }, JPEG_COMPONENTS,
     "JPEG colour format not supported"},
    {"sampling_factor_3",
     [](std::vector<uint8_t>& s) { s[findMarker(s, 0xC0) + 11] = 0x31; }, JPEG_SAMPLING,
     "JPEG sampling not supported"},
    {"zero_width",
     [](std::vector<uint8_t>& s) {
         size_t sof = findMarker(s, 0xC0);
         s[sof + 7] = s[sof + 8] = 0;
     },
     JPEG_DAMAGED, "damaged JPEG data"},
    {"wider_than_the_limit",
     [](std::vector<uint8_t>& s) {
         size_t sof = findMarker(s, 0xC0);
         s[sof + 7] = 0x08;  // 2096
         s[sof + 8] = 0x30;
     },
     JPEG_TOO_LARGE, "JPEG too large"},
    {"huffman_table_oversubscribed",
     [](std::vector<uint8_t>& s) { s[findMarker(s, 0xC4) + 5] = 3; },  // three 1-bit codes
     JPEG_BAD_TABLE, "bad JPEG table"},
    {"huffman_table_missing",
     [](std::vector<uint8_t>& s) {
         size_t sos = findMarker(s, 0xDA);
         s[sos + 6] = 0x33;  // first component's tables 3, never defined
     },
     JPEG_MISSING_TABLE, "JPEG table missing"},
    {"quant_table_missing",
     [](std::vector<uint8_t>& s) { s[findMarker(s, 0xC0) + 12] = 3; }, JPEG_MISSING_TABLE,
     "JPEG table missing"},
    {"scan_names_unknown_component",
     [](std::vector<uint8_t>& s) { s[findMarker(s, 0xDA) + 5] = 77; }, JPEG_DAMAGED,
     "damaged JPEG data"},
    {"segment_longer_than_stream",
     [](std::vector<uint8_t>& s) { s.resize(findMarker(s, 0xC4) + 10); }, JPEG_TRUNCATED,
     "JPEG data cut short"},
    {"no_scan_before_end",
     [](std::vector<uint8_t>& s) {
         // Everything from the scan marker on is dropped and an end-of-image marker is put there,
         // so the stream is properly closed but has no picture data. The expected result is
         // damage, as opposed to a stream that merely stops.
         size_t sos = findMarker(s, 0xDA);
         s.resize(sos);
         s.push_back(0xFF);
         s.push_back(0xD9);
     },
     JPEG_DAMAGED, "damaged JPEG data"},
    {"entropy_data_cut_in_half",
     [](std::vector<uint8_t>& s) {
         // Half of the bytes from the scan marker to the end are kept. All headers and tables stay
         // whole, and the data runs out within the scan, without an end marker.
         size_t sos = findMarker(s, 0xDA);
         s.resize(sos + (s.size() - sos) / 2);
     },
     JPEG_TRUNCATED, "JPEG data cut short"},
};

class RefusesStream : public testing::TestWithParam<RefusalCase> {};

TEST_P(RefusesStream, WithItsMessage) {
    const RefusalCase& c = GetParam();
    // Each case starts from a freshly encoded stream, so no edit carries over to another case.
    std::vector<uint8_t> stream = base420();
    c.mutate(stream);
    Decoded d = decode(stream);
    EXPECT_EQ(d.result, c.expected) << jpegResultText(d.result);
    EXPECT_STREQ(jpegResultText(d.result), c.text);
}

INSTANTIATE_TEST_SUITE_P(Streams, RefusesStream, testing::ValuesIn(refusalCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Each result has a text of its own, which names it in the message on the
// handheld and in the desktop's status; a value past the last has one too.
TEST(JpegDecoder, EveryResultSaysSomethingOfItsOwn) {
    std::vector<std::string> texts;
    for (int r = 0; r < JPEG_RESULT_COUNT; ++r) {
        const char* text = jpegResultText(JpegResult(r));
        ASSERT_NE(text, nullptr) << "result " << r;
        EXPECT_GT(std::strlen(text), 0u) << "result " << r;
        // The stored text is a std::string, so the comparison is by content: two separate literals
        // with the same wording would be caught.
        for (size_t other = 0; other < texts.size(); ++other)
            EXPECT_NE(texts[other], text) << "results " << other << " and " << r;
        texts.emplace_back(text);
    }
    EXPECT_STREQ(jpegResultText(JPEG_OK), "shown");
    EXPECT_STREQ(jpegResultText(JPEG_ARITHMETIC), "arithmetic-coded JPEG not supported");
    EXPECT_STREQ(jpegResultText(JPEG_NO_ROOM), "no room on this screen");
    EXPECT_STREQ(jpegResultText(JPEG_RESULT_COUNT), "unknown result");
}

// Here libjpeg writes the whole stream in the refused format, unlike the table above, where one
// byte of a baseline stream is patched. The refusal must hold with the matching headers and data
// around it too.
TEST(JpegDecoder, RefusesCmykAndArithmeticMadeByLibjpeg) {
    JpegOptions cmyk;
    cmyk.cmyk = true;
    EXPECT_EQ(decode(picture(32, 32, cmyk)).result, JPEG_CMYK);
    JpegOptions arithmetic = sampled(2, 2);
    arithmetic.arithmetic = true;
    EXPECT_EQ(decode(picture(32, 32, arithmetic)).result, JPEG_ARITHMETIC);
}

TEST(JpegDecoder, ProgressiveTooLargeForTheCoefficientBuffer) {
    // 4:4:4 at full screen size needs 115200 coefficients
    Decoded d = decode(picture(240, 160, progressive(sampled(1, 1))));
    // The size is what rules this picture out, not its sampling: 240 * 160 * 3 = 115200
    // coefficients, against 57600 for the same picture at 4:2:0, which the cases above decode.
    EXPECT_EQ(d.result, JPEG_PROGRESSIVE_TOO_LARGE);
    EXPECT_STREQ(jpegResultText(d.result), "progressive JPEG too large");
}

TEST(JpegDecoder, ProgressiveWithLastScansMissingShowsEarlierOnes) {
    std::vector<uint8_t> stream = picture(240, 160, progressive(sampled(2, 2)));
    // keep the first two scans only
    size_t third = std::string::npos, seen = 0;
    // The counter goes up only when both marker bytes match, and it equals 3 just once, so later
    // scans don't move the position.
    for (size_t i = 0; i + 1 < stream.size(); ++i)
        if (stream[i] == 0xFF && stream[i + 1] == 0xDA && ++seen == 3) third = i;
    ASSERT_NE(third, std::string::npos);
    // The cut falls right in front of the third scan's marker. The first two scans stay whole and
    // no end-of-image marker follows them, yet the decoder must report success.
    stream.resize(third);
    Decoded d = decode(stream);
    EXPECT_EQ(d.result, JPEG_OK);
}

TEST(JpegDecoder, StopRequestEndsTheDecodeAndTheNextOneIsWhole) {
    const std::vector<uint8_t> streams[] = {picture(240, 160, sampled(2, 2)),
                                            picture(240, 160, progressive(sampled(2, 2)))};
    for (const auto& stream : streams) {
        Decoded whole = decode(stream);
        ASSERT_EQ(whole.result, JPEG_OK);
        // The request is already pending when the decode begins, so the outcome doesn't depend on
        // timing. The flag is global, and the test sets it back to 0 before the decode that has to
        // run to its end.
        jpegStopRequested = 1;
        EXPECT_EQ(decode(stream).result, JPEG_STOPPED);
        jpegStopRequested = 0;
        Decoded again = decode(stream);
        EXPECT_EQ(again.result, JPEG_OK);
        // Equality with the screen from before the interruption shows that the stopped decode left
        // no state behind that alters the next one, for baseline and progressive alike.
        EXPECT_EQ(again.screen, whole.screen);
    }
}

// The spare screens are the coefficient buffer's tail and head: a grey
// progressive picture leaves the tail alone and may be decoded onto it; a
// 4:2:0 one needs it. Every progressive picture needs the head.
TEST(JpegDecoder, SpareScreensAreRefusedToPicturesThatNeedTheirRoom) {
    const std::vector<uint8_t> greyStream = picture(240, 160, progressive(grey()));
    const std::vector<uint8_t> colour = picture(240, 160, progressive(sampled(2, 2)));
    const std::vector<uint8_t> baseline = picture(240, 160, sampled(2, 2));
    const size_t pixels = size_t(SCREEN_W) * SCREEN_H;
    // One picture, the results expected when it is decoded onto each of the two spare screens, and
    // whether decoding it somewhere else destroys what those screens hold.
    struct Case {
        const std::vector<uint8_t>* stream;
        JpegResult onSpare, onHead;
        bool overwritesSpare, overwritesHead;
    } cases[] = {{&greyStream, JPEG_OK, JPEG_NO_ROOM, false, true},
                 {&colour, JPEG_NO_ROOM, JPEG_NO_ROOM, true, true},
                 {&baseline, JPEG_OK, JPEG_OK, false, false}};
    for (const Case& c : cases) {
        // The flags are cleared just before the decode, so a value other than 0 afterwards belongs
        // to this picture and not to an earlier one.
        jpegSpareScreenOverwritten = jpegHeadScreenOverwritten = 0;
        // This decode goes to a buffer of its own. It shows which spare screens the picture's
        // coefficients run over, and its pixels serve as the model for the decodes onto those
        // screens below.
        Decoded elsewhere = decode(*c.stream);
        ASSERT_EQ(elsewhere.result, JPEG_OK);
        EXPECT_EQ(jpegSpareScreenOverwritten != 0, c.overwritesSpare);
        EXPECT_EQ(jpegHeadScreenOverwritten != 0, c.overwritesHead);
        for (auto [screen, expected] :
             {std::pair{jpegSpareScreen, c.onSpare}, std::pair{jpegHeadScreen, c.onHead}}) {
            EXPECT_EQ(jpegDecode(c.stream->data(), uint32_t(c.stream->size()), screen, nullptr),
                      expected);
            if (expected == JPEG_OK) {
                EXPECT_TRUE(std::equal(elsewhere.screen.begin(), elsewhere.screen.end(), screen,
                                       screen + pixels));
            }
        }
    }
}

TEST(JpegDecoder, EveryCutLengthEndsWithAResult) {
    std::vector<uint8_t> stream = picture(64, 48, withRestart(sampled(2, 2), 2));
    size_t sos = findMarker(stream, 0xDA);
    for (size_t length = 0; length < stream.size(); ++length) {
        std::vector<uint8_t> cut(stream.begin(), stream.begin() + long(length));
        Decoded d = decode(cut);
        // Losing more than a quarter of the scan has to be noticed. Closer to the end the result
        // is left open, since a cut there may cost as little as the end marker. The lengths below
        // the scan marker's offset fall under the condition as well, so an incomplete header must
        // never count as success.
        if (length < sos + (stream.size() - sos) * 3 / 4) {
            EXPECT_NE(d.result, JPEG_OK) << "cut at " << length;
        }
    }
}

// A progressive stream cut anywhere ends with one of the named results:
// refused while its headers are incomplete, shown as far as its scans go
// or refused as cut short after that.
TEST(JpegDecoder, EveryCutLengthOfAProgressiveStreamEnds) {
    std::vector<uint8_t> stream = picture(48, 32, progressive(sampled(2, 2)));
    const size_t firstScan = findMarker(stream, 0xDA);
    ASSERT_NE(firstScan, std::string::npos);
    ASSERT_EQ(decode(stream).result, JPEG_OK);
    std::map<JpegResult, int> results;
    for (size_t length = 0; length < stream.size(); ++length) {
        std::vector<uint8_t> cut(stream.begin(), stream.begin() + long(length));
        const Decoded d = decode(cut);
        ASSERT_LT(int(d.result), int(JPEG_RESULT_COUNT)) << "cut at " << length;
        ++results[d.result];
        // At a length equal to firstScan the scan marker itself is already cut off, so up to and
        // including that length there is no scan to show and success is ruled out.
        if (length <= firstScan) {
            EXPECT_NE(d.result, JPEG_OK) << "cut at " << length;
        }
    }
    // At least one cut must end as truncated; otherwise the range check in the loop could be met
    // by other results alone. Indexing the map with an absent result adds it with the count 0, so
    // the check then fails cleanly.
    EXPECT_GT(results[JPEG_TRUNCATED], 0);
}

TEST(JpegDecoder, RandomByteFlipsNeverEscapeTheStream) {
    const std::vector<uint8_t> streams[] = {
        picture(64, 48, sampled(2, 2)),
        picture(64, 48, withRestart(sampled(2, 1), 1)),
        picture(64, 48, progressive(sampled(2, 2))),
        picture(48, 48, progressive(grey())),
    };
    // The generator starts from a fixed seed and its sequence is laid down by the C++ standard, so
    // a failing round comes up again on the next run.
    std::mt19937 random(20240601);
    int refused = 0;
    for (int round = 0; round < 400; ++round) {
        std::vector<uint8_t> s = streams[round % 4];
        int flips = 1 + int(random() % 8);
        // The value XORed in is between 1 and 255, never 0, so each flip really changes its byte.
        // Several flips can still hit the same byte, and each round begins with a fresh copy of
        // its stream.
        for (int f = 0; f < flips; ++f) s[random() % s.size()] ^= uint8_t(1 + random() % 255);
        Decoded d = decode(s);
        ASSERT_LT(int(d.result), int(JPEG_RESULT_COUNT));
        refused += d.result != JPEG_OK;
    }
    EXPECT_GT(refused, 0);  // the flips do reach the checks
}

// ---- the colour conversion's dither ---------------------------------------

// A flat MCU of level x (the sample the decoder makes of it, scaled for the
// screen) must show x on the average of its pixels, every pixel within a
// step of the 5-bit screen of it: the dither leaves neither the 3.5 levels
// a plain cut loses on the average nor its bands 8 levels apart (a level
// can be a level off, the samples having fewer steps than the levels).
// Black and white stay pure.
TEST(ColourConversion, FlatAreasShowTheirLevelOnTheAverage) {
    struct Case {
        const char* name;
        int components;
        bool rgb;
        uint8_t chromaShift;  // for both directions
    } cases[] = {{"grey", 1, false, 0},
                 {"YCbCr 4:2:0", 3, false, 1},
                 {"YCbCr 4:4:4", 3, false, 0},
                 {"RGB", 3, true, 0}};
    // The decoder's samples are drawn together or apart around 128 by this factor. The test has to
    // make its samples the same way: level 128 stays 128, and other levels keep their distance
    // from it times the scale.
    const double scale = double(JPEG_SCREEN_SCALE) / JPEG_SCALE_ONE;
    for (const Case& c : cases) {
        ColorJob job{};
        job.components = c.components;
        job.rgb = c.rgb;
        for (int i = 0; i < 3; ++i) {
            // Only the two chroma planes can be smaller than the MCU. With a shift of 1 their rows
            // are 8 samples apart instead of 16 and each sample serves 2x2 pixels; luma, and all
            // planes of an RGB picture, have a shift of 0.
            const uint8_t shift = i == 0 || c.rgb ? 0 : c.chromaShift;
            job.plane[i] = jpegMcuPlanes[i];
            job.stride[i] = 16 >> shift;
            job.hshift[i] = job.vshift[i] = shift;
        }
        // The preparation reads the finished job, so it comes after the planes, strides and shifts
        // are set. Once is enough for all 256 levels, as only the samples change from then on.
        jpegColorPrepare(&job);
        double bias = 0, absolute = 0;
        for (int level = 0; level < 256; ++level) {
            const uint8_t sample = uint8_t(std::lround(128 + scale * (level - 128)));
            std::memset(jpegMcuPlanes[0], sample, 256);
            // In YCbCr a chroma sample of 128 means no colour, so all three channels should show
            // the luma level. In RGB the three planes carry the level themselves.
            for (int i = 1; i < 3; ++i) std::memset(jpegMcuPlanes[i], c.rgb ? sample : 128, 256);
            // jpegColor places its rows a full screen width apart, so 16 rows of the screen are
            // needed even though only the first 16 columns are used.
            std::vector<uint16_t> screen(size_t(SCREEN_W) * 16);
            jpegColor(&job, 0, 0, 16, 16, screen.data());
            for (int channel = 0; channel < 3; ++channel) {
                double sum = 0;
                for (int y = 0; y < 16; ++y) {
                    for (int x = 0; x < 16; ++x) {
                        const uint16_t pixel = screen[size_t(y) * SCREEN_W + size_t(x)];
                        const int value = (pixel >> (5 * channel)) & 31;
                        // The exact value on the 5-bit scale lies between two steps, and the
                        // dither may pick either one. Level 100 is 12.16, so 12 and 13 are
                        // accepted while 11 and 14 are not.
                        ASSERT_LT(std::fabs(value - level * 31 / 255.0), 1.0)
                            << c.name << ", level " << level << " at " << x << "," << y;
                        if (level == 0 || level == 255) {
                            ASSERT_EQ(value, level ? 31 : 0) << c.name;
                        }
                        sum += value * 255.0 / 31;
                    }
                }
                const double error = sum / 256 - level;
                EXPECT_LE(std::fabs(error), 1.0) << c.name << ", level " << level;
                // 768 is 256 levels times 3 channels, so both sums end as means. Errors of
                // opposite sign cancel in bias, which exposes a general shift to darker or
                // brighter; absolute doesn't let them cancel and limits the typical error of a
                // level.
                bias += error / 768;
                absolute += std::fabs(error) / 768;
            }
        }
        EXPECT_LT(std::fabs(bias), 0.1) << c.name;
        EXPECT_LT(absolute, 0.35) << c.name;
    }
}

// ---- Huffman tables ------------------------------------------------------

// The DC luminance table of the JPEG standard's examples.
const uint8_t dcCounts[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
// The counts above give the number of codes of length 1, 2, 3 and so on; they add up to 12, one
// for each symbol here. Symbols are handed out in code order: 0 gets the single 2-bit code, 1 to 5
// the five 3-bit codes, and the rest one longer code each.
const uint8_t dcSymbols[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

TEST(HuffmanTable, CanonicalCodesInTheLookupTable) {
    HuffTable table;
    ASSERT_EQ(jpegBuildHuffTable(&table, dcCounts, dcSymbols), JPEG_OK);
    // canonical codes: "00" -> 0, "010" -> 1, "110" -> 5, "1110" -> 6,
    // "11111110" -> 10 (8 bits), "111111110" -> 11 (9 bits)
    struct Expect {
        unsigned code;
        int length, symbol;
    } expects[] = {{0b00, 2, 0},   {0b010, 3, 1},       {0b110, 3, 5},
                   {0b1110, 4, 6}, {0b11111110, 8, 10}, {0b111111110, 9, 11}};
    for (const Expect& e : expects) {
        if (e.length <= HUFF_FAST_BITS) {
            // A code shorter than the index fills all entries that begin with it, whatever bits
            // follow. With 8 index bits, "010" covers 0b01000000 to 0b01011111, or 64 to 95, and
            // checking both ends shows that the range is filled to its edges.
            unsigned first = e.code << (HUFF_FAST_BITS - e.length);
            unsigned last = first + (1u << (HUFF_FAST_BITS - e.length)) - 1;
            for (unsigned index : {first, last}) {
                EXPECT_EQ(HUFF_LENGTH(table.lookup[index]), e.length) << e.code;
                EXPECT_EQ(HUFF_SYMBOL(table.lookup[index]), e.symbol) << e.code;
            }
        } else {
            // A code too long for the table leaves 0 at its leading bits, which sends the decoder
            // on to the search by length.
            EXPECT_EQ(table.lookup[e.code >> (e.length - HUFF_FAST_BITS)], 0) << "longer code";
            // For that search the code is moved to the top of 16 bits: 111111110 becomes 0xFF00.
            // It must lie below the limit of its own length and not below that of the length
            // before, so the first limit above the value gives the code's length.
            uint32_t code16 = e.code << (16 - e.length);
            EXPECT_LT(code16, table.limit[e.length]);
            EXPECT_GE(code16, table.limit[e.length - 1]);
            // Shifting back yields the plain code, 510 here, and delta for 9 bits must bring it to
            // 11, the place of its symbol in the list.
            EXPECT_EQ(table.symbols[(code16 >> (16 - e.length)) + table.delta[e.length]], e.symbol);
        }
    }
    EXPECT_EQ(table.lookup[(1u << HUFF_FAST_BITS) - 1], 0) << "no short code is all ones";
}

TEST(HuffmanTable, WholeCoefficientsInTheAcLookup) {
    // 0x01 (run 0, size 1) as "0", 0x32 (run 3, size 2) as "10", EOB as "110",
    // 0xF1 (run 15, size 1) as "1110"
    uint8_t counts[16] = {1, 1, 1, 1};
    uint8_t symbols[4] = {0x01, 0x32, 0x00, 0xF1};
    HuffTable table;
    ASSERT_EQ(jpegBuildHuffTable(&table, counts, symbols), JPEG_OK);
    // value << 20 | symbol << 12 | code length << 8 | (run + 1) << 4 | bits taken
    const auto entry = [](int value, int symbol, int length, int step, int bits) {
        // The value is multiplied rather than shifted because it can be negative, and a left shift
        // of a negative number isn't defined before C++20.
        return value * (1 << 20) + (symbol << 12) + (length << 8) + (step << 4) + bits;
    };
    EXPECT_EQ(table.lookup[0b00000000], entry(-1, 0x01, 1, 1, 2));  // "0" "0" -> -1
    EXPECT_EQ(table.lookup[0b01111111], entry(1, 0x01, 1, 1, 2));   // "0" "1" -> +1
    // Size 2 with the bits 00 gives the lowest value, 0 - 3 = -3, since a leading 0 bit marks a
    // negative number. The step is 4: three zeros skipped and the coefficient itself. Two code
    // bits and two value bits make 4 bits taken.
    EXPECT_EQ(table.lookup[0b10000000], entry(-3, 0x32, 2, 4, 4));  // "10" "00" -> -3
    EXPECT_EQ(table.lookup[0b10110000], entry(3, 0x32, 2, 4, 4));   // "10" "11" -> +3
    EXPECT_EQ(table.lookup[0b11000000], entry(0, 0x00, 3, 0, 3))
        << "end of block: its code alone, below 1 << 12";
    // The step would be 15 + 1 = 16, which four bits can't hold, so the entry carries a step of 0
    // and only the code's own 4 bits as taken.
    EXPECT_EQ(table.lookup[0b11100000], entry(0, 0xF1, 4, 0, 4))
        << "a run of 15 does not fit the entry: the code alone";
    EXPECT_EQ(table.lookup[0b11110000], 0) << "no code: the slow path";
}

TEST(HuffmanTable, RefusesMoreCodesThanFit) {
    HuffTable table;
    // One bit allows only two codes, "0" and "1", so a count of three at length 1 cannot be
    // assigned.
    uint8_t counts[16] = {3};
    uint8_t symbols[3] = {0, 1, 2};
    EXPECT_EQ(jpegBuildHuffTable(&table, counts, symbols), JPEG_BAD_TABLE);
    uint8_t full[16] = {2};  // "0" and "1": complete, allowed
    EXPECT_EQ(jpegBuildHuffTable(&table, full, symbols), JPEG_OK);
}

TEST(HuffmanTable, DecodesABlockThroughLongCodes) {
    // DC: the standard table; AC: 0x01 as the only 1-bit code "0", EOB as a
    // 12-bit code, to take the path past the lookup table.
    HuffTable dc, ac;
    ASSERT_EQ(jpegBuildHuffTable(&dc, dcCounts, dcSymbols), JPEG_OK);
    // Canonical numbering gives "0" to the first symbol. The next code is 1 followed by eleven
    // zeros to make up 12 bits, well past the lookup table's index.
    uint8_t acCounts[16] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    uint8_t acSymbols[2] = {0x01, 0x00};
    ASSERT_EQ(jpegBuildHuffTable(&ac, acCounts, acSymbols), JPEG_OK);
    // DC category 3 ("100") with bits "101" = +5; AC 0x01 "0" with bit "0" = -1;
    // EOB "100000000000". Bits: 100 101 0 0 100000000000 then padding ones.
    // 10010100 10000000 0000 1111 -> 0x94 0x80 0x0F
    const uint8_t data[] = {0x94, 0x80, 0x0F, 0xFF, 0xD9};
    // The reader starts at the first byte with nothing buffered. The end marker lies inside the
    // range given to it, so it has to stop because of the marker and not because the bytes run
    // out.
    jpegBits = BitReader{data, data + sizeof data, 0, 0, 0, 0};
    int16_t coef[64] = {};
    int32_t pred = 10;
    // The extent is one past the last position filled: coefficients at 0 and 1 give 2. The DC
    // value is a difference added to the prediction, so pred goes from 10 to 15 and stays there
    // for the next block.
    int extent = jpegDecodeBlock(coef, &dc, &ac, &pred);
    EXPECT_EQ(extent, 2);
    EXPECT_EQ(pred, 15);
    EXPECT_EQ(coef[0], 15);
    EXPECT_EQ(coef[1], -1);
    for (int i = 2; i < 64; ++i) EXPECT_EQ(coef[i], 0);
    // stopped at the end marker, which stays for the marker parser
    EXPECT_EQ(jpegBits.ptr, data + 3);
    EXPECT_TRUE(jpegBits.stalled);
}

TEST(HuffmanTable, DecodesStraightToScaledCoefficients) {
    HuffTable dc, ac;
    ASSERT_EQ(jpegBuildHuffTable(&dc, dcCounts, dcSymbols), JPEG_OK);
    uint8_t acCounts[16] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    uint8_t acSymbols[2] = {0x01, 0x00};
    ASSERT_EQ(jpegBuildHuffTable(&ac, acCounts, acSymbols), JPEG_OK);
    const uint8_t data[] = {0x94, 0x80, 0x0F, 0xFF, 0xD9};  // as above: DC +5, AC -1, EOB
    jpegBits = BitReader{data, data + sizeof data, 0, 0, 0, 0};
    jpegMakeQuantMasks();
    uint32_t quantMasks[JPEG_QUANT_MASKS][2];
    // The copy keeps the mask words that jpegMakeQuantMasks prepared, and only the multipliers are
    // replaced. Since each position gets a different one, 100 + k, a coefficient scaled with its
    // neighbour's factor would show.
    std::memcpy(quantMasks, jpegQuantMasks[0], sizeof quantMasks);
    for (int k = 0; k < 64; ++k) quantMasks[k][0] = uint32_t(100 + k);
    int32_t coef[64] = {};
    int32_t pred = 10;
    uint32_t masks = 0;
    EXPECT_EQ(jpegDecodeBlockScaled(coef, quantMasks, &dc, &ac, &pred, &masks), 2);
    // The DC value is 10 + 5 = 15, multiplied by 100 at position 0; the AC value of -1 is
    // multiplied by 101 at position 1. Only the DC term has the bias added.
    EXPECT_EQ(coef[0], int32_t(15 * 100 + IDCT_OUT_BIAS)) << "the DC term carries the IDCT's bias";
    EXPECT_EQ(coef[1], -1 * 101);
    EXPECT_EQ(masks, JPEG_MASK_BITS(0) | JPEG_MASK_BITS(1));
    // Clearing takes the extent the decode returned, 2 here, and must leave the whole block at
    // zero, ready for the next one.
    jpegClearBlock(coef, 2);
    for (int32_t c : coef) EXPECT_EQ(c, 0);
}

TEST(HuffmanTable, DamagedCodeIsReported) {
    HuffTable dc;
    ASSERT_EQ(jpegBuildHuffTable(&dc, dcCounts, dcSymbols), JPEG_OK);
    // Each 00 after an FF is stuffing and is dropped, which leaves 24 one bits in a row. No code
    // of this table consists of ones only, so the DC code already fails and the result is
    // negative.
    const uint8_t data[] = {0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00};  // all ones: no code
    jpegBits = BitReader{data, data + sizeof data, 0, 0, 0, 0};
    int16_t coef[64] = {};
    int32_t pred = 0;
    EXPECT_LT(jpegDecodeBlock(coef, &dc, &dc, &pred), 0);
}

// ---- IDCT ----------------------------------------------------------------

TEST(Idct, MatchesTheDoublePrecisionTransform) {
    std::mt19937 random(7);
    uint16_t ones[64];
    for (uint16_t& q : ones) q = 1;
    uint32_t scaled[64];
    // With a quantiser of 1 throughout and JPEG_SCALE_ONE as the scale, the samples aren't drawn
    // towards 128 for the screen and can be compared directly with the textbook transform.
    jpegScaleQuant(ones, scaled, JPEG_SCALE_ONE);
    int worst = 0;
    long total = 0, samples = 0;
    for (int round = 0; round < 2000; ++round) {
        int16_t coef[64] = {};
        // sparse blocks of several shapes, as quantisation leaves them
        int extent = 1 + int(random() % 64);
        // The positions run in zigzag order, and jpegZigzag turns them into row and column, so a
        // small extent fills the low frequencies first. The DC coefficient is always written, in
        // the range -600 to 600; each of the others gets a value between -150 and 150 about one
        // time in three.
        for (int k = 0; k < extent; ++k)
            if (k == 0 || random() % 3 == 0)
                coef[jpegZigzag[k]] = int16_t(int(random() % 301) - 150) * (k == 0 ? 4 : 1);
        uint8_t out[64];
        int32_t dequantised[64];
        // The argument is evaluated before jpegIdct is entered, so dequantised is filled by then.
        // The masks it returns tell the transform which parts of the block hold anything.
        jpegIdct(dequantised, out, 8, jpegDequantBlock(coef, scaled, dequantised));
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                double sum = 0;
                for (int v = 0; v < 8; ++v)
                    for (int u = 0; u < 8; ++u)
                        sum += (u ? 1 : M_SQRT1_2) * (v ? 1 : M_SQRT1_2) * coef[v * 8 + u] *
                               std::cos((2 * x + 1) * u * M_PI / 16) *
                               std::cos((2 * y + 1) * v * M_PI / 16);
                // A quarter of the sum, shifted up by 128. With a DC coefficient of 400 alone the
                // sum is 400 * 0.5 = 200, which gives 50 + 128 = 178 at all 64 places.
                double exact = sum / 4 + 128;
                int expected = int(std::lround(std::min(255.0, std::max(0.0, exact))));
                int diff = std::abs(expected - int(out[y * 8 + x]));
                worst = std::max(worst, diff);
                total += diff;
                ++samples;
            }
        }
    }
    EXPECT_LE(worst, 2);
    EXPECT_LT(double(total) / double(samples), 0.1);
}

// Black and white patterns at unit quantisation give the largest real
// coefficients: the transform must keep its precision and not overflow.
TEST(Idct, RestoresHardContrastPatterns) {
    std::mt19937 random(3);
    uint16_t ones[64];
    for (uint16_t& q : ones) q = 1;
    uint32_t scaled[64];
    jpegScaleQuant(ones, scaled, JPEG_SCALE_ONE);
    int worst = 0;
    for (int round = 0; round < 400; ++round) {
        int samples[64];
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                bool white;
                switch (round % 4) {
                case 0: white = (x + y) & 1; break;           // checkerboard
                case 1: white = (x >> (round / 4 % 3)) & 1; break;  // columns
                case 2: white = (y >> (round / 4 % 3)) & 1; break;  // rows
                default: white = random() & 1; break;         // noise
                }
                samples[y * 8 + x] = (white != ((round / 2) & 1)) ? 255 : 0;
            }
        }
        int16_t coef[64];
        for (int v = 0; v < 8; ++v) {
            for (int u = 0; u < 8; ++u) {
                double sum = 0;
                for (int y = 0; y < 8; ++y)
                    for (int x = 0; x < 8; ++x)
                        sum += (samples[y * 8 + x] - 128) * std::cos((2 * x + 1) * u * M_PI / 16) *
                               std::cos((2 * y + 1) * v * M_PI / 16);
                // This is the forward transform, rounded to whole coefficients. A checkerboard has
                // 32 samples at 127 and 32 at -128 once 128 is taken off; they add up to -32, so
                // its DC coefficient is -32 * 0.5 / 4 = -4, and nearly all its energy is in the
                // high frequencies.
                coef[v * 8 + u] =
                    int16_t(std::lround(sum * (u ? 1 : M_SQRT1_2) * (v ? 1 : M_SQRT1_2) / 4));
            }
        }
        int32_t dequantised[64];
        uint8_t out[64];
        jpegIdct(dequantised, out, 8, jpegDequantBlock(coef, scaled, dequantised));
        for (int i = 0; i < 64; ++i) worst = std::max(worst, std::abs(samples[i] - int(out[i])));
    }
    // Rounding the coefficients loses a little by itself, so one level of difference is allowed.
    // An overflow would show as a jump far beyond that.
    EXPECT_LE(worst, 1);
}

TEST(Idct, ClearingRowsByMasksZeroesEveryCoefficient) {
    std::mt19937 random(5);
    uint32_t scaled[64];
    uint16_t quant[64];
    for (uint16_t& q : quant) q = 3;
    jpegScaleQuant(quant, scaled, JPEG_SCALE_ONE);
    for (int round = 0; round < 200; ++round) {
        int16_t coef[64] = {};
        for (int i = 0, count = 1 + int(random() % 8); i < count; ++i)
            coef[random() % 64] = int16_t(1 + random() % 50);
        int32_t block[64];
        // The block isn't initialised, so the zeros checked below come from the two calls
        // together: jpegDequantBlock has to leave zeros in the rows its masks don't name, and
        // jpegClearRows has to wipe the rows they do.
        uint32_t masks = jpegDequantBlock(coef, scaled, block);
        jpegClearRows(block, masks);
        for (int i = 0; i < 64; ++i) ASSERT_EQ(block[i], 0) << "round " << round << " at " << i;
    }
}

TEST(Idct, ShortCutsAgreeWithTheFullTransform) {
    std::mt19937 random(11);
    uint16_t quant[64];
    for (uint16_t& q : quant) q = uint16_t(1 + random() % 40);
    uint32_t scaled[64];
    jpegScaleQuant(quant, scaled, JPEG_SCALE_ONE);
    for (int round = 0; round < 500; ++round) {
        int16_t coef[64] = {};
        // a few coefficients anywhere, often only in the first row, the
        // first column or the first two columns
        int count = 1 + int(random() % 6);
        for (int i = 0; i < count; ++i) {
            int at = int(random() % 64);
            // The low three bits of a position are its column and the next three its row. Position
            // 45, row 5 and column 5, becomes 5 in the first row, 40 in the first column, or 41
            // under 0x39, which keeps the row and columns 0 and 1. Every fourth round leaves the
            // positions as they are.
            if (round % 4 == 0) at &= 7;
            if (round % 4 == 1) at &= 0x38;
            if (round % 4 == 2) at &= 0x39;
            coef[at] = int16_t(int(random() % 21) - 10);
        }
        int32_t dequantised[64];
        uint32_t masks = jpegDequantBlock(coef, scaled, dequantised);
        uint8_t fast[64], full[64];
        jpegIdct(dequantised, fast, 8, masks);
        // With all 24 mask bits set nothing is declared empty, so no short cut applies. The same
        // block is used for both calls, so the comparison also requires that the first one leaves
        // its input as it was.
        jpegIdct(dequantised, full, 8, 0xFFFFFF);
        ASSERT_EQ(0, std::memcmp(fast, full, 64)) << "masks " << std::hex << masks;
    }
}

}  // namespace
