/*
 * Puts streams through a StreamSpill in a scratch folder and compares what comes back, byte for
 * byte, with what went in. keep() writes a stream to the spill's file and fills in a slot, and
 * fetch() later takes that slot, moving forward through the file. Slots must therefore be fetched
 * in the order they were kept, though some may be left out. Failures come from a fake file system,
 * made-up slots or a file size limit, and are compared by their full message.
 */
#include "stream_spill.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "build_fakes.h"
#include "test_support.h"

namespace picarta {
namespace {

namespace fs = std::filesystem;

// Bytes that show a shift or a mix-up of streams. i * 7 alone repeats every 256 bytes, so data
// moved by 256 would look right; i / 251 breaks that. With seed 1, byte 0 is 1 and byte 256 is 1 +
// 1792 + 1 = 1794, cut to 2. Length 0 gives an empty vector.
std::vector<uint8_t> patterned(size_t length, uint8_t seed) {
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i) bytes[i] = uint8_t(seed + i * 7 + i / 251);
    return bytes;
}

// Sorted because a directory iterator promises no order, and the callers compare whole lists.
std::vector<std::string> entriesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(StreamSpill, GivesBackEveryStreamInOrderAndLeavesNoFile) {
    test::ScratchDir dir;
    // Sizes around a read's usual piece, an empty stream between others and
    // one larger than the piece a passed-over stream is skipped in.
    const std::vector<std::vector<uint8_t>> streams = {
        patterned(1, 1),      patterned(4095, 2), patterned(0, 3), patterned(4097, 4),
        patterned(300000, 5), patterned(17, 6),   patterned(70000, 7)};
    {
        // The inner block ends the spill's life before the last look at the folder, where its file
        // must be gone.
        StreamSpill spill(dir.file("_streams"));
        EXPECT_TRUE(entriesIn(dir.path()).empty()) << "nothing is created before a stream is kept";
        EXPECT_EQ(spill.path(), "");
        std::vector<StreamSpill::Slot> slots(streams.size());
        std::string error;
        for (size_t i = 0; i < 5; ++i) ASSERT_TRUE(spill.keep(streams[i], slots[i], error)) << error;
        EXPECT_EQ(spill.path(), dir.file("_streams"));
#ifndef _WIN32
        // (Windows keeps the name of an open file until it is closed.)
        EXPECT_TRUE(entriesIn(dir.path()).empty()) << "the name goes as soon as the file is open";
#endif
        // Read back while more are still being kept, as the build and the
        // batch never overlap but nothing forbids it; stream 4 is passed over.
        for (size_t i : {0u, 1u, 2u, 3u}) {
            // Filled beforehand, so that a fetch which appended, or left the vector alone for the
            // empty stream 2, would be caught.
            std::vector<uint8_t> back = {9, 9, 9};
            ASSERT_TRUE(spill.fetch(slots[i], back, error)) << error;
            EXPECT_EQ(back, streams[i]) << "stream " << i;
        }
        for (size_t i = 5; i < streams.size(); ++i)
            ASSERT_TRUE(spill.keep(streams[i], slots[i], error)) << error;
        // Fetching stream 5 has to pass the 300000 bytes of stream 4, which was never fetched.
        for (size_t i : {5u, 6u}) {
            std::vector<uint8_t> back;
            ASSERT_TRUE(spill.fetch(slots[i], back, error)) << error;
            EXPECT_EQ(back, streams[i]) << "stream " << i;
        }
        // An offset counts the bytes kept before it, whether fetched or not. The sum is 308210,
        // stream 4 included.
        EXPECT_EQ(slots[6].offset, 1u + 4095 + 0 + 4097 + 300000 + 17);
    }
    EXPECT_TRUE(entriesIn(dir.path()).empty());
}

TEST(StreamSpill, NeverTouchesAnExistingFile) {
    test::ScratchDir dir;
    test::writeFile(dir.file("_streams"), "the user's\n");
    test::writeFile(dir.file("_streams.1"), "also the user's\n");
    {
        StreamSpill spill(dir.file("_streams"));
        StreamSpill::Slot slot;
        std::string error;
        ASSERT_TRUE(spill.keep(patterned(5000, 1), slot, error)) << error;
        EXPECT_EQ(spill.path(), dir.file("_streams.2"));
        std::vector<uint8_t> back;
        ASSERT_TRUE(spill.fetch(slot, back, error)) << error;
        EXPECT_EQ(back, patterned(5000, 1));
    }
    EXPECT_EQ(entriesIn(dir.path()), (std::vector<std::string>{"_streams", "_streams.1"}));
    auto text = [](const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); };
    EXPECT_EQ(text(test::readFile(dir.file("_streams"))), "the user's\n");
    EXPECT_EQ(text(test::readFile(dir.file("_streams.1"))), "also the user's\n");

    // Every name taken: created nowhere.
    for (int i = 2; i <= 1000; ++i) test::writeFile(dir.file("_streams." + std::to_string(i)), "");
    // The loop above, with the two files from the start, fills the plain name and .1 to .1000,
    // which is 1001 entries. The count at the end shows that the refused keep added none.
    StreamSpill spill(dir.file("_streams"));
    StreamSpill::Slot slot;
    std::string error;
    EXPECT_FALSE(spill.keep(patterned(10, 1), slot, error));
    EXPECT_EQ(error, dir.file("_streams") + ": could not be created (that name and 1000 others are taken)");
    EXPECT_EQ(entriesIn(dir.path()).size(), 1001u);
}

// One file operation fails: the message names the file and what failed, the
// same message comes again for whatever depended on it, the streams before
// it stay readable, and no file is left once the spill is gone.
TEST(StreamSpill, FailuresNameTheFileAndWhatFailed) {
    struct Case {
        const char* what;
        test::FileOp op;
        // Matching operations let through before the failing one. With these streams each keep
        // does one write and each fetch one read, so skip 1 on Write lets the first stream be kept
        // and fails the second.
        int skip;
        // Of three streams kept and then fetched: how many are kept and
        // fetched before the failure; the error expected then.
        int keptBefore, fetchedBefore;
        // nullptr for the one fault that is no error to the caller: a name that cannot be removed
        // early.
        const char* error;
    } const cases[] = {
        {"create", test::FileOp::CreateNew, 0, 0, 0, ": could not be created (Input/output error)"},
        {"open for reading back", test::FileOp::OpenRead, 0, 0, 0,
         ": cannot be opened (Input/output error)"},
        {"first write", test::FileOp::Write, 0, 0, 0, ": could not be written (Input/output error)"},
        {"second write", test::FileOp::Write, 1, 1, 1, ": could not be written (Input/output error)"},
        {"first read", test::FileOp::Read, 0, 3, 0, ": could not be read (Input/output error)"},
        {"read of the third", test::FileOp::Read, 2, 3, 2, ": could not be read (Input/output error)"},
        {"name removal (kept until the end)", test::FileOp::Remove, 0, 3, 3, nullptr},
    };
    const std::vector<std::vector<uint8_t>> streams = {patterned(3000, 1), patterned(2000, 2),
                                                       patterned(1000, 3)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::ScratchDir dir;
        const std::string path = dir.file("_streams");
        test::FakeFileSystem faulty;
        faulty.fail({c.op, "_streams", c.skip});
        {
            StreamSpill spill(path, faulty);
            std::vector<StreamSpill::Slot> slots(streams.size());
            std::string error;
            int kept = 0;
            while (kept < 3 && spill.keep(streams[size_t(kept)], slots[size_t(kept)], error)) ++kept;
            EXPECT_EQ(kept, c.keptBefore);
            // Set aside because the fetches below write to the same string.
            std::string keepError = error;
            int fetched = 0;
            std::vector<uint8_t> back;
            // Only streams that were kept are fetched, which shows that a failed keep leaves the
            // earlier ones readable: when the second write fails, stream 0 still comes back.
            while (fetched < kept && spill.fetch(slots[size_t(fetched)], back, error)) {
                EXPECT_EQ(back, streams[size_t(fetched)]);
                ++fetched;
            }
            EXPECT_EQ(fetched, c.fetchedBefore);
            EXPECT_TRUE(faulty.faultFired());
            if (c.error == nullptr) {
                EXPECT_EQ(entriesIn(dir.path()), std::vector<std::string>{"_streams"})
                    << "the name could not go while the file was open";
                continue;
            }
            const std::string expected = path + c.error;
            // Fewer than three kept means that keep failed; otherwise the message is from the
            // fetch that ended the loop.
            const std::string& failure = kept < 3 ? keepError : error;
            EXPECT_EQ(failure, expected);
            // Once failed, failed: the next call says the same.
            StreamSpill::Slot again;
            if (kept < 3) {
                EXPECT_FALSE(spill.keep(streams[0], again, error));
            } else {
                // Slot 2 is not always the slot that failed: when the first read fails it was
                // never tried, yet it has to give the same message.
                EXPECT_FALSE(spill.fetch(slots[2], back, error));
            }
            EXPECT_EQ(error, expected);
        }
        EXPECT_TRUE(entriesIn(dir.path()).empty());
    }

    // A folder that is not there: the system's own reason.
    test::ScratchDir dir;
    std::string error;
    StreamSpill::Slot slot;
    StreamSpill nowhere(dir.file("missing") + "/_streams");
    EXPECT_FALSE(nowhere.keep(patterned(10, 1), slot, error));
    EXPECT_EQ(error, dir.file("missing") + "/_streams: could not be created (No such file or directory)");
}

TEST(StreamSpill, SlotsNotKeptOrPassedAreRefused) {
    test::ScratchDir dir;
    const std::string path = dir.file("_streams");
    StreamSpill spill(path);
    std::string error;
    std::vector<uint8_t> back;
    EXPECT_FALSE(spill.fetch({0, 1}, back, error));
    EXPECT_EQ(error, path + ": could not be read (no stream kept at byte 0)");

    StreamSpill::Slot first, second;
    // The streams cover bytes 0 to 99 and 100 to 149, so 150 bytes are held in all.
    ASSERT_TRUE(spill.keep(patterned(100, 1), first, error)) << error;
    ASSERT_TRUE(spill.keep(patterned(50, 2), second, error)) << error;
    struct Wrong {
        StreamSpill::Slot slot;
        const char* reason;
    } const wrongs[] = {
        {{0, 151}, "no stream kept at byte 0"},
        {{151, 0}, "no stream kept at byte 151"},
        {{50, UINT64_MAX}, "no stream kept at byte 50"},
    };
    // Each slot reaches outside the 150 bytes: 151 bytes from 0, an empty one at 151, and one
    // whose end wraps. 50 + UINT64_MAX comes to 49 in 64 bits, so a plain test of the sum against
    // 150 would let it through.
    for (const Wrong& wrong : wrongs) {
        EXPECT_FALSE(spill.fetch(wrong.slot, back, error));
        EXPECT_EQ(error, path + ": could not be read (" + wrong.reason + ")");
    }
    // Refused slots do no lasting harm, unlike a failed file operation. This fetch goes past the
    // first stream, which is why that one is refused next.
    ASSERT_TRUE(spill.fetch(second, back, error)) << error;
    EXPECT_EQ(back, patterned(50, 2));
    EXPECT_FALSE(spill.fetch(first, back, error));
    EXPECT_EQ(error, path + ": could not be read (the stream at byte 0 was passed already)");
    EXPECT_FALSE(spill.fetch(second, back, error));
    EXPECT_EQ(error, path + ": could not be read (the stream at byte 100 was passed already)");
}

#ifndef _WIN32
// A write the system refuses (here: beyond the file size limit, as a full
// disk would) fails that stream and leaves the ones before it readable.
TEST(StreamSpill, AWriteTheSystemRefusesIsReportedForThatStream) {
    test::ScratchDir dir;
    // optional lets the spill be built under the limit and live on after it.
    std::optional<StreamSpill> spill;
    StreamSpill::Slot first, second;
    std::string error;
    bool keptFirst = false, keptSecond = false;
    {
        test::FileSizeLimit limit(64 * 1024);
        ASSERT_TRUE(limit.active());
        spill.emplace(dir.file("_streams"));
        // 40000 bytes fit under 65536; the second stream would bring the file to 80000. The
        // results are only stored here and are checked once the limit object is gone.
        keptFirst = spill->keep(patterned(40000, 1), first, error);
        keptSecond = spill->keep(patterned(40000, 2), second, error);
    }

    EXPECT_TRUE(keptFirst);
    EXPECT_FALSE(keptSecond);
    EXPECT_EQ(error, dir.file("_streams") + ": could not be written (File too large)");
    std::vector<uint8_t> back;
    ASSERT_TRUE(spill->fetch(first, back, error)) << error;
    EXPECT_EQ(back, patterned(40000, 1));
    spill.reset();
    EXPECT_TRUE(entriesIn(dir.path()).empty());
}
#endif

}  // namespace
}  // namespace picarta
