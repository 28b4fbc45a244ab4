// Batches added on several worker threads: the list that one thread makes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "picture_fixtures.h"
#include "picture_list.h"
#include "test_support.h"

namespace picarta {
namespace {

TEST(ParallelBatch, TheLimitsOfBothRoutesAreThoseOfOneThread) {
    // With 995 rows, of 10 files whose first 3 do not decode the dialog
    // adds files 4 to 7 and the drop tries files 1 to 4.
    test::ScratchDir dir;
    const std::string tiny = dir.file("tiny.jpg");
    test::writeJpegFixture(tiny, 16, 16);
    PictureList full;
    full.addSelectedFiles(std::vector<std::string>(995, tiny), FACTORY_SETTINGS, {}, 4);
    ASSERT_EQ(full.rowCount(), 995);
    std::vector<std::string> files;
    for (int i = 0; i < 10; ++i) {
        files.push_back(dir.file("f" + std::to_string(i) + ".png"));
        if (i < 3)
            test::writeFile(files.back(), std::string("not a picture"));
        else
            test::writePngFixture(files.back(), 20 + i, 10, i);
    }
    struct Case {
        bool drop;
        std::vector<std::string> added;
    } cases[] = {
        {false, {files[3], files[4], files[5], files[6]}},
        {true, {files[3]}},
    };
    for (const Case& c : cases) {
        std::vector<PictureList> lists;
        for (unsigned jobs : {1u, 4u}) {
            PictureList list = full;
            std::vector<std::string> reported;
            int events = 0;
            BatchSteps steps{[&](const std::string& path) { reported.push_back(path); },
                             [&] { ++events; }};
            if (c.drop)
                list.addDroppedFiles(files, FACTORY_SETTINGS, steps, jobs);
            else
                list.addSelectedFiles(files, FACTORY_SETTINGS, steps, jobs);
            SCOPED_TRACE(std::string(c.drop ? "drop" : "dialog") + ", jobs " + std::to_string(jobs));
            ASSERT_EQ(list.rowCount(), 995 + int(c.added.size()));
            for (size_t i = 0; i < c.added.size(); ++i) EXPECT_EQ(list.row(995 + int(i)).path, c.added[i]);
            const size_t tried = c.drop ? 4 : 7;
            EXPECT_EQ(reported, std::vector<std::string>(files.begin(), files.begin() + long(tried)));
            EXPECT_EQ(events, int(tried));
            lists.push_back(list);
        }
        EXPECT_EQ(lists[0].rows(), lists[1].rows());
    }
}

// A large progressive JPEG may be probed on several threads (at the end of
// a batch, or alone): the rows are those of one thread.
TEST(ParallelBatch, ALargeProgressivePictureGivesTheRowOfOneThread) {
    test::ScratchDir dir;
    const std::vector<std::string> files = {dir.file("small.png"), dir.file("large.jpg"),
                                            dir.file("small.jpg")};
    test::writePngFixture(files[0], 300, 200, 1);
    test::writeJpegFixture(files[1], 1900, 1100, 95, 5, 0, true);
    test::writeJpegFixture(files[2], 320, 200, 90, 2);
    for (const std::vector<std::string>& added : {files, std::vector<std::string>{files[1]}}) {
        SCOPED_TRACE(added.size());
        PictureList one, all;
        one.addSelectedFiles(added, FACTORY_SETTINGS, {}, 1);
        all.addSelectedFiles(added, FACTORY_SETTINGS, {}, 4);
        ASSERT_EQ(one.rowCount(), int(added.size()));
        EXPECT_EQ(all.rows(), one.rows());
    }
}

}  // namespace
}  // namespace picarta
