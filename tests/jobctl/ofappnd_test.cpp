// Append-mode opening: what is written follows the file's earlier contents;
// a failure is told only through ios.
#include <gtest/gtest.h>

#include <cerrno>

#include "io/unit.h"
#include "jobctl/jobctl.h"
#include "support/test_support.h"

using toolkit::ofappnd;

using support::read_file;
using support::TempDir;

namespace {

// Opens `name` on unit 40 in the child, writes one line or record when the
// unit was connected, and ends with ios as the exit status.
support::RunResult append_in_child(const TempDir& dir, const std::string& name,
                                   const std::string& format) {
    return support::run_in_child(
        [&] {
            std::int64_t ios = -1;
            ofappnd(40, name + "   ", format, ios);
            if (ios == 0) {
                const std::int64_t word[] = {7};
                if (format == "FORMATTED")
                    io::write_line(40, "new line");
                else
                    io::write_record(40, word);
            }
            io::close_all(nullptr);
            ::_exit(ios < 0 || ios > 255 ? 255 : static_cast<int>(ios));
        },
        dir.path());
}

TEST(Ofappnd, AMissingFileIsCreated) {
    TempDir dir;
    auto r = append_in_child(dir, "report", "FORMATTED");
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(read_file(dir / "report"), "new line\n");
}

TEST(Ofappnd, WritingFollowsTheLastLineOrRecordAlreadyThere) {
    TempDir dir;
    support::write_file(dir / "report", "old line\n");
    EXPECT_EQ(append_in_child(dir, "report", "FORMATTED").exit_status, 0);
    EXPECT_EQ(read_file(dir / "report"), "old line\nnew line\n");

    std::string old_record, new_word;
    support::put_u64(old_record, 3);
    support::put_u64(new_word, 7);
    support::write_file(dir / "data", support::framed(old_record));
    EXPECT_EQ(append_in_child(dir, "data", "UNFORMATTED").exit_status, 0);
    EXPECT_EQ(read_file(dir / "data"), support::framed(old_record) + support::framed(new_word));
}

TEST(Ofappnd, AFileInAMissingDirectoryGivesItsErrorNumberAndNoMessage) {
    TempDir dir;
    auto r = append_in_child(dir, "nodir/report", "FORMATTED");
    EXPECT_EQ(r.exit_status, ENOENT);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(std::filesystem::exists(dir / "nodir"));
}

}  // namespace
