// Why a record read failed: the unit layer names the framing fault (a file
// cut inside a count or a payload, counts that differ, a record shorter
// than asked for) or the system's error, with the offset of the record and
// the offset at which reading stopped.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "io/unit.h"
#include "support/fault_seam.h"
#include "support/test_support.h"

namespace {

using io::ReadFault;
using io::ReadStatus;

constexpr std::int64_t unit = 31;

using support::count;
const std::string word8(8, 'w');
const std::string whole = support::framed(word8);  // 16 bytes

struct FaultCase {
    const char* what;
    std::string bytes;
    std::size_t words;  // asked for
    ReadStatus status;  // of the read after the whole records
    ReadFault fault;
    std::int64_t record, at;
};

const std::vector<FaultCase> fault_cases = {
    {"nothing left", "", 1, ReadStatus::end_of_file, ReadFault::none, 0, 0},
    {"two bytes of a count", std::string(2, '\0'), 1, ReadStatus::failure, ReadFault::cut_in_count,
     0, 2},
    {"a payload cut short", count(16) + word8, 1, ReadStatus::failure, ReadFault::cut_in_payload, 0,
     12},
    {"no trailing count", count(8) + word8, 1, ReadStatus::failure, ReadFault::cut_in_count, 0, 12},
    {"half a trailing count", count(8) + word8 + std::string(2, '\0'), 1, ReadStatus::failure,
     ReadFault::cut_in_count, 0, 14},
    {"counts that differ", count(8) + word8 + count(9), 1, ReadStatus::failure,
     ReadFault::counts_differ, 0, 16},
    {"shorter than asked", whole, 2, ReadStatus::failure, ReadFault::shorter_than_asked, 0, 16},
    {"a whole record, then a cut", whole + count(8) + "abc", 1, ReadStatus::failure,
     ReadFault::cut_in_payload, 16, 23},
};

TEST(ReadFaults, EachFramingFaultIsNamedWithItsOffsets) {
    support::TempDir dir;
    for (const FaultCase& c : fault_cases) {
        SCOPED_TRACE(c.what);
        for (bool skipping : {false, true}) {
            if (skipping && c.fault == ReadFault::shorter_than_asked) continue;
            support::write_file(dir / "f.d", c.bytes);
            ASSERT_EQ(
                io::connect(unit, (dir / "f.d").string(), io::Form::dataset, io::Position::start),
                0);
            std::vector<std::int64_t> words(c.words);
            ReadStatus st = ReadStatus::ok;
            do {
                st = skipping ? io::skip_record(unit) : io::read_record(unit, words);
            } while (st == ReadStatus::ok);
            const io::ReadFailure f = io::last_read_failure(unit);
            EXPECT_EQ(st, c.status) << skipping;
            EXPECT_EQ(f.fault, c.fault) << skipping;
            EXPECT_EQ(f.record, c.record) << skipping;
            EXPECT_EQ(f.at, c.at) << skipping;
            EXPECT_EQ(f.err, 0);
            // A rewind starts afresh: the first record reads again.
            EXPECT_TRUE(io::rewind(unit));
            EXPECT_EQ(io::last_read_failure(unit).fault, ReadFault::none);
            io::disconnect(unit);
        }
    }
}

TEST(ReadFaults, AReadTheSystemRefusesIsASystemErrorWithItsNumber) {
    support::TempDir dir;
    support::write_file(dir / "f.d", whole + whole);
    for (std::int64_t nth : {1, 2}) {
        SCOPED_TRACE(nth);
        ASSERT_EQ(io::connect(unit, (dir / "f.d").string(), io::Form::dataset, io::Position::start),
                  0);
        std::vector<std::int64_t> words(1);
        ReadStatus st = ReadStatus::ok;
        {
            support::FaultSeam seam(support::Call::pread, nth, EIO, support::Failing::from_then_on);
            while (st == ReadStatus::ok) st = io::read_record(unit, words);
        }
        const io::ReadFailure f = io::last_read_failure(unit);
        EXPECT_EQ(st, ReadStatus::failure);
        EXPECT_EQ(f.fault, ReadFault::system_error);
        EXPECT_EQ(f.err, EIO);
        io::disconnect(unit);
    }
}

// An interrupted read or write is tried again: nothing is lost or doubled.
TEST(ReadFaults, InterruptedCallsAreTriedAgain) {
    support::TempDir dir;
    const auto file = (dir / "f.d").string();
    for (support::Call call :
         {support::Call::write, support::Call::ftruncate, support::Call::open}) {
        SCOPED_TRACE(support::call_name(call));
        support::FaultSeam seam(call, 1, EINTR);
        // Longer than what is written, so that the file is cut at the end.
        support::write_file(dir / "f.d", std::string(64, 'x'));
        ASSERT_EQ(io::connect(unit, file, io::Form::dataset, io::Position::start), 0);
        const std::vector<std::int64_t> out = {1, 2, 3};
        EXPECT_TRUE(io::write_record(unit, out));
        EXPECT_TRUE(io::disconnect(unit));
        EXPECT_TRUE(seam.fired());
        EXPECT_EQ(support::read_file(dir / "f.d").size(), 32u);
    }
    for (support::Call call : {support::Call::pread, support::Call::open}) {
        SCOPED_TRACE(support::call_name(call));
        support::FaultSeam seam(call, 1, EINTR);
        ASSERT_EQ(io::connect(unit, file, io::Form::dataset, io::Position::start), 0);
        std::vector<std::int64_t> in(3);
        EXPECT_EQ(io::read_record(unit, in), ReadStatus::ok);
        EXPECT_EQ(in, (std::vector<std::int64_t>{1, 2, 3}));
        EXPECT_TRUE(seam.fired());
        io::disconnect(unit);
    }
}

// A longer file that cannot be cut where writing stopped fails the output
// of the unit, and the loss is reported when the unit is closed. A new
// file is never cut.
TEST(ReadFaults, AFailedTruncationFailsTheWrite) {
    support::TempDir dir;
    {
        support::FaultSeam seam(support::Call::ftruncate, 1, EIO);
        ASSERT_EQ(
            io::connect(unit, (dir / "new.d").string(), io::Form::dataset, io::Position::start), 0);
        EXPECT_TRUE(io::write_record(unit, std::vector<std::int64_t>{1}));
        EXPECT_TRUE(io::disconnect(unit));
        EXPECT_FALSE(seam.fired());
    }
    support::write_file(dir / "f.d", std::string(64, 'x'));
    support::FaultSeam seam(support::Call::ftruncate, 1, EIO);
    ASSERT_EQ(io::connect(unit, (dir / "f.d").string(), io::Form::dataset, io::Position::start), 0);
    const std::vector<std::int64_t> out = {1};
    EXPECT_TRUE(io::write_record(unit, out));
    EXPECT_FALSE(io::disconnect(unit));
    EXPECT_TRUE(seam.fired());
    EXPECT_FALSE(io::flush_all(nullptr)) << "the loss is reported";
}

// A close the system refuses may have lost what was written: reported as
// lost output. A file that was only read has lost nothing.
TEST(CloseFaults, AFailedCloseCountsOnlyWhereOutputWasWritten) {
    support::TempDir dir;
    const auto file = (dir / "f.d").string();
    {
        ASSERT_EQ(io::connect(unit, file, io::Form::dataset, io::Position::start), 0);
        const std::vector<std::int64_t> out = {1};
        EXPECT_TRUE(io::write_record(unit, out));
        support::FaultSeam seam(support::Call::close, 1, EIO);
        EXPECT_FALSE(io::disconnect(unit));
        EXPECT_TRUE(seam.fired());
        EXPECT_FALSE(io::flush_all(nullptr)) << "the loss is reported";
    }
    {
        ASSERT_EQ(io::connect(unit, file, io::Form::dataset, io::Position::start), 0);
        std::vector<std::int64_t> in(1);
        EXPECT_EQ(io::read_record(unit, in), ReadStatus::ok);
        support::FaultSeam seam(support::Call::close, 1, EIO);
        EXPECT_TRUE(io::disconnect(unit));
        EXPECT_TRUE(seam.fired());
        EXPECT_TRUE(io::flush_all(nullptr)) << "nothing was lost";
    }
}

}  // namespace
