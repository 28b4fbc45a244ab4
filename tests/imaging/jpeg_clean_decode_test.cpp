/*
 * Pins down which JPEG streams jpegDecodesCleanly accepts and which text it hands back for the
 * others. A table pairs each stream, whole or altered from one of two base streams, with the text
 * expected for it, and one loop runs them all. Warnings and errors of libjpeg have to come out
 * through the same argument.
 */
#include "jpeg_clean_decode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "picture_fixtures.h"

namespace picarta {
namespace {

using test::JpegCoding;

TEST(JpegCleanDecode, OnlyStreamsLibjpegReadsWithoutAWarningPass) {
    const std::vector<uint8_t> baseline = test::jpegFixtureBytes(48, 32, JpegCoding::baseline);
    const std::vector<uint8_t> progressive =
        test::jpegFixtureBytes(48, 32, JpegCoding::progressive);
    struct Case {
        const char* name;
        std::vector<uint8_t> stream;
        const char* problem;  // "" for a clean stream
    } cases[] = {
        {"baseline", baseline, ""},
        {"progressive", progressive, ""},
        {"arithmetic", test::jpegFixtureBytes(48, 32, JpegCoding::arithmetic), ""},
        {"CMYK", test::jpegFixtureBytes(48, 32, JpegCoding::cmyk), ""},
        // Data that reads as well-formed: libjpeg says nothing of it.
        {"runs past the block", test::jpegWithAcRunsPastTheBlock(baseline), ""},
        {"no end marker", test::jpegWithoutEndMarker(baseline), "Premature end of JPEG file"},
        {"progressive without its end", test::jpegWithoutEndMarker(progressive),
         "Premature end of JPEG file"},
        {"cut at 90%", test::cutJpeg(baseline, 90), "Premature end of JPEG file"},
        {"stray bytes", test::jpegWithStrayBytes(baseline),
         "Corrupt JPEG data: 3 extraneous bytes before marker 0xdb"},
        // An error, not a warning: the reason is libjpeg's error.
        {"cut in the headers", test::cutJpeg(baseline, 5), "JPEG datastream contains no image"},
        {"not a JPEG", std::vector<uint8_t>{'P', 'N', 'G', '!'},
         "Not a JPEG file: starts with 0x50 0x4e"},
    };
    for (const Case& c : cases) {
        // The stale text shows that a clean stream leaves the argument untouched, while a problem
        // replaces it whole.
        std::string problem = "left over";
        const bool clean = jpegDecodesCleanly(c.stream, problem);
        // An empty expected text stands for a clean stream, so one field settles both the return
        // value and the text.
        EXPECT_EQ(clean, *c.problem == '\0') << c.name;
        EXPECT_EQ(problem, *c.problem ? c.problem : "left over") << c.name;
    }
}

}  // namespace
}  // namespace picarta
