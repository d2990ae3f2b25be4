// How the unit layer fetches what it reads: large records straight into
// the caller's words, the file's size learned once and asked for again
// when a record seems to run past it, files that cannot be positioned, and
// the kernel asked to read ahead of a forward search.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "io/read_ahead.h"
#include "io/system_calls.h"
#include "io/unit.h"
#include "io/unit_buffer.h"
#include "support/test_support.h"

namespace {

using io::Form;
using io::Position;
using io::ReadStatus;

constexpr std::int64_t reader = 22, writer = 23;

// Record r of the fixtures: `words` words, each naming its record and place.
std::vector<std::int64_t> record_words(std::int64_t r, std::size_t words) {
    std::vector<std::int64_t> w(words);
    for (std::size_t k = 0; k < words; ++k)
        w[k] = (r << 40) | static_cast<std::int64_t>(0x0100000000 - k);
    return w;
}

class UnitReading : public ::testing::Test {
protected:
    void TearDown() override {
        io::disconnect(reader);
        io::disconnect(writer);
    }
    std::string file(std::string_view name) const { return (dir / name).string(); }
    support::TempDir dir;
};

TEST_F(UnitReading, RecordsOfEverySizeAroundTheDirectReadComeBackWhole) {
    // Sizes on both sides of every fetch size, from a few words to a record
    // larger than the buffer, each between small labels as a search meets
    // them; read whole, in part, or passed over.
    const std::vector<std::size_t> sizes = {1,    15,   16,   17,   1023,  1024,  1025,
                                            4095, 8191, 8192, 8193, 20000, 131072};
    ASSERT_EQ(io::connect(writer, file("a.d"), Form::dataset, Position::start), 0);
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const auto r = static_cast<std::int64_t>(i);
        ASSERT_TRUE(io::write_record(writer, record_words(r, 8)));
        ASSERT_TRUE(io::write_record(writer, record_words(r, sizes[i])));
    }
    ASSERT_TRUE(io::disconnect(writer));

    ASSERT_EQ(io::connect(reader, file("a.d"), Form::dataset, Position::start), 0);
    for (int pass = 0; pass < 3; ++pass) {
        SCOPED_TRACE(pass);
        ASSERT_TRUE(io::rewind(reader));
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            SCOPED_TRACE(sizes[i]);
            const auto r = static_cast<std::int64_t>(i);
            std::vector<std::int64_t> label(8);
            ASSERT_EQ(io::read_record(reader, label), ReadStatus::ok);
            EXPECT_EQ(label, record_words(r, 8));
            if (pass == 2 && i % 2 == 0) {
                ASSERT_EQ(io::skip_record(reader), ReadStatus::ok);
                continue;
            }
            const std::size_t wanted = pass == 0 ? sizes[i] : (sizes[i] + 1) / 2;
            std::vector<std::int64_t> data(wanted);
            ASSERT_EQ(io::read_record(reader, data), ReadStatus::ok);
            std::vector<std::int64_t> expected = record_words(r, sizes[i]);
            expected.resize(wanted);
            EXPECT_EQ(data, expected);
        }
        EXPECT_EQ(io::skip_record(reader), ReadStatus::end_of_file);
    }
}

TEST_F(UnitReading, AfterAWholeDataRecordOnlyTheNextLabelIsFetched) {
    // A search reads one entry's data record and passes over the data of the
    // entries after it: what follows the record read is fetched no further
    // than the next label.
    constexpr std::int64_t entries = 6;
    constexpr std::size_t data_words = 4000;
    ASSERT_EQ(io::connect(writer, file("s.d"), Form::dataset, Position::start), 0);
    for (std::int64_t e = 0; e < entries; ++e) {
        ASSERT_TRUE(io::write_record(writer, record_words(e, 8)));
        ASSERT_TRUE(io::write_record(writer, record_words(e, data_words)));
    }
    ASSERT_TRUE(io::disconnect(writer));

    ASSERT_EQ(io::connect(reader, file("s.d"), Form::dataset, Position::start), 0);
    std::vector<std::int64_t> label(8), data(data_words);
    ASSERT_EQ(io::read_record(reader, label), ReadStatus::ok);
    ASSERT_EQ(io::read_record(reader, data), ReadStatus::ok);
    EXPECT_EQ(data, record_words(0, data_words));
    for (std::int64_t e = 1; e < entries; ++e) {
        ASSERT_EQ(io::read_record(reader, label), ReadStatus::ok);
        EXPECT_EQ(label, record_words(e, 8));
        ASSERT_EQ(io::skip_record(reader), ReadStatus::ok);
    }
    const std::int64_t data_record = 4 + 8 * static_cast<std::int64_t>(data_words) + 4;
    // After each record passed over, only its end count, the next label
    // record and the count after it are fetched: 80 bytes.
    EXPECT_LE(io::bytes_read(reader), data_record + entries * 80);
}

TEST_F(UnitReading, AFileThatGrowsWhileItIsReadIsReadToItsNewEnd) {
    // The reader has passed over records up to the end it knew; records
    // appended after that through another unit are found all the same.
    ASSERT_EQ(io::connect(writer, file("g.d"), Form::dataset, Position::start), 0);
    for (std::int64_t r = 0; r < 3; ++r)
        ASSERT_TRUE(io::write_record(writer, record_words(r, 4000)));
    ASSERT_TRUE(io::disconnect(writer));

    ASSERT_EQ(io::connect(reader, file("g.d"), Form::dataset, Position::start), 0);
    ASSERT_EQ(io::skip_record(reader), ReadStatus::ok);
    ASSERT_EQ(io::skip_record(reader), ReadStatus::ok);

    // Another program appends to the file (one file is never connected to
    // two units of a process): the records are written elsewhere and their
    // bytes added at the end.
    ASSERT_EQ(io::connect(writer, file("more.d"), Form::dataset, Position::start), 0);
    for (std::int64_t r = 3; r < 6; ++r)
        ASSERT_TRUE(io::write_record(writer, record_words(r, 4000)));
    ASSERT_TRUE(io::disconnect(writer));
    {
        std::ofstream out(file("g.d"), std::ios::binary | std::ios::app);
        out << support::read_file(file("more.d"));
    }

    for (int r = 2; r < 5; ++r) ASSERT_EQ(io::skip_record(reader), ReadStatus::ok) << r;
    std::vector<std::int64_t> last(4000);
    ASSERT_EQ(io::read_record(reader, last), ReadStatus::ok);
    EXPECT_EQ(last, record_words(5, 4000));
    EXPECT_EQ(io::skip_record(reader), ReadStatus::end_of_file);
}

TEST_F(UnitReading, ACountBeyondTheEndAfterRecordsPassedOverIsAFailure) {
    // The size learned while passing over the first records does not let a
    // later count that runs past the end through.
    std::string bytes;
    for (std::int64_t r = 0; r < 4; ++r) {
        std::string payload;
        for (std::int64_t w : record_words(r, 2000))
            support::put_u64(payload, static_cast<std::uint64_t>(w));
        bytes += support::framed(payload);
    }
    support::put_u32(bytes, 64);
    bytes += std::string(16, 'x');
    support::write_file(dir / "cut.d", bytes);

    ASSERT_EQ(io::connect(reader, file("cut.d"), Form::dataset, Position::start), 0);
    for (int r = 0; r < 4; ++r) ASSERT_EQ(io::skip_record(reader), ReadStatus::ok) << r;
    EXPECT_EQ(io::skip_record(reader), ReadStatus::failure);
    EXPECT_EQ(io::skip_record(reader), ReadStatus::end_of_file);
}

TEST_F(UnitReading, APipeIsReadInOrderLargeRecordsIncluded) {
    // A named pipe cannot be positioned: a record passed over is read
    // through, and a large record arrives in pieces as the pipe gives them.
    const std::string fifo = file("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(io::connect(reader, fifo, Form::dataset, Position::start), 0);
    ASSERT_EQ(io::connect(writer, fifo, Form::dataset, Position::start), 0);
    // Small enough for the pipe's own buffer: nothing waits for the reader.
    ASSERT_TRUE(io::write_record(writer, record_words(0, 300)));
    ASSERT_TRUE(io::write_record(writer, record_words(1, 1500)));
    ASSERT_TRUE(io::write_record(writer, record_words(2, 5)));
    ASSERT_TRUE(io::disconnect(writer));

    ASSERT_EQ(io::skip_record(reader), ReadStatus::ok);
    std::vector<std::int64_t> large(1500), small(5);
    ASSERT_EQ(io::read_record(reader, large), ReadStatus::ok);
    EXPECT_EQ(large, record_words(1, 1500));
    ASSERT_EQ(io::read_record(reader, small), ReadStatus::ok);
    EXPECT_EQ(small, record_words(2, 5));
}

// The readahead hints a unit gives, recorded in place of the system's.
struct Hint {
    off_t offset, length;
    int advice;
};
std::vector<Hint>& hints() {
    static std::vector<Hint> given;
    return given;
}

// A clock that makes the reads of the file take as long as a test says:
// read i (from 0) of those the unit times waits for the device when
// character i of `waits` is 'W' (1 ms), and takes no time otherwise. The
// unit reads the clock before and after each read it times.
struct FakeClock {
    std::string waits;
    std::int64_t ns = 0, calls = 0;
};
FakeClock& fake_clock() {
    static FakeClock clock;
    return clock;
}
int fake_clock_gettime(clockid_t, timespec* now) {
    FakeClock& c = fake_clock();
    const std::int64_t read = c.calls / 2;
    if (c.calls++ % 2 == 1 && read < static_cast<std::int64_t>(c.waits.size()) &&
        c.waits[read] == 'W')
        c.ns += 1'000'000;
    now->tv_sec = c.ns / 1'000'000'000;
    now->tv_nsec = c.ns % 1'000'000'000;
    return 0;
}

class Readahead : public UnitReading {
protected:
    // The hints are given at once, so that each is seen where the search
    // asked for it.
    void SetUp() override {
        hints().clear();
        fake_clock() = FakeClock{};
        io::detail::set_read_ahead_in_background(false);
        io::system_calls().fadvise = [](int, off_t offset, off_t length, int advice) {
            hints().push_back({offset, length, advice});
            return 0;
        };
        io::system_calls().clock_gettime = fake_clock_gettime;
    }
    void TearDown() override {
        UnitReading::TearDown();
        io::detail::wait_for_read_ahead();
        io::detail::set_read_ahead_in_background(true);
        io::system_calls().fadvise = io::real_system_calls().fadvise;
        io::system_calls().clock_gettime = io::real_system_calls().clock_gettime;
    }
    // Entries of a label and a 1 MiB data record, 40 MiB in all; returns
    // the offset of each label.
    std::vector<off_t> write_big_file() {
        std::vector<off_t> labels;
        EXPECT_EQ(io::connect(writer, file("big.d"), Form::dataset, Position::start), 0);
        const std::vector<std::int64_t> data(data_words, 7);
        for (std::int64_t e = 0; e < entries; ++e) {
            labels.push_back(static_cast<off_t>(io::position(writer)));
            EXPECT_TRUE(io::write_record(writer, record_words(e, 8)));
            EXPECT_TRUE(io::write_record(writer, data));
        }
        EXPECT_TRUE(io::disconnect(writer));
        return labels;
    }
    // Reads every label of big.d in turn, passing over the data records;
    // for each label whether it lay in a range asked for before it was read.
    std::vector<bool> search() {
        std::vector<bool> hinted;
        std::vector<std::int64_t> label(8);
        for (std::int64_t e = 0; e < entries; ++e) {
            const off_t at = io::position(reader);
            EXPECT_EQ(io::read_record(reader, label), ReadStatus::ok);
            EXPECT_EQ(label, record_words(e, 8));
            hinted.push_back(std::any_of(hints().begin(), hints().end(), [at](const Hint& h) {
                return h.offset <= at && at < h.offset + h.length;
            }));
            EXPECT_EQ(io::skip_record(reader), ReadStatus::ok);
        }
        EXPECT_EQ(io::skip_record(reader), ReadStatus::end_of_file);
        return hinted;
    }
    static constexpr std::int64_t entries = 40, data_words = 128 * 1024;
};

// A search whose reads wait for the device: once two of them have waited,
// the kernel is asked for the range ahead of each label before it is read,
// in pieces that follow one another and reach at least half the range
// beyond the label; the program itself still fetches only the labels.
TEST_F(Readahead, ASearchThatWaitsForTheDeviceAsksForTheRangeAheadOfIt) {
    const std::vector<off_t> labels = write_big_file();
    EXPECT_TRUE(hints().empty()) << "writing gives no hint";
    const auto size = static_cast<off_t>(std::filesystem::file_size(dir / "big.d"));
    fake_clock().waits = std::string(entries, 'W');

    ASSERT_EQ(io::connect(reader, file("big.d"), Form::dataset, Position::start), 0);
    const std::vector<bool> hinted = search();
    EXPECT_FALSE(hinted[0]);
    EXPECT_FALSE(hinted[1]);
    EXPECT_EQ(std::count(hinted.begin() + 2, hinted.end(), false), 0);
    ASSERT_FALSE(hints().empty());
    // From where the read of the third label began (with the count before it).
    EXPECT_GT(hints()[0].offset, labels[1]);
    EXPECT_LE(hints()[0].offset, labels[2]);
    for (std::size_t i = 0; i < hints().size(); ++i) {
        EXPECT_EQ(hints()[i].advice, POSIX_FADV_WILLNEED);
        EXPECT_LE(hints()[i].length, io::detail::hint_piece);
        if (i > 0) {
            EXPECT_EQ(hints()[i].offset, hints()[i - 1].offset + hints()[i - 1].length);
        }
    }
    // Each part of the file is asked for once (the pieces follow one
    // another), from half the range to the whole range past the last label.
    const off_t end = hints().back().offset + hints().back().length;
    EXPECT_GE(end, labels.back() + io::detail::readahead / 2);
    EXPECT_LE(end, labels.back() + io::detail::readahead + io::detail::hint_piece);
    EXPECT_LT(io::bytes_read(reader), size / 100);
}

// Which reads of a search wait decides where its hints begin: two waits
// among eight reads turn them on, one alone or two further apart does not.
TEST_F(Readahead, TwoWaitsAmongEightReadsTurnTheHintsOn) {
    struct Case {
        std::string waits;
        std::int64_t first_hinted;  // the first label read inside a range asked for, -1 none
    };
    const std::vector<Case> cases = {
        {"", -1},  {"W", -1},       {"W.......W", -1}, {"W...W...W...W", 5},
        {"WW", 2}, {"W......W", 8}, {".....WW", 7},    {"..........W..W", 14},
    };
    write_big_file();
    for (const Case& c : cases) {
        SCOPED_TRACE("reads waiting: \"" + c.waits + "\"");
        hints().clear();
        fake_clock() = FakeClock{c.waits};
        ASSERT_EQ(io::connect(reader, file("big.d"), Form::dataset, Position::start), 0);
        const std::vector<bool> hinted = search();
        const auto first = std::find(hinted.begin(), hinted.end(), true);
        EXPECT_EQ(first == hinted.end() ? -1 : first - hinted.begin(), c.first_hinted);
        if (c.first_hinted >= 0) {
            EXPECT_EQ(std::count(first, hinted.end(), false), 0)
                << "once on, every label is hinted";
        }
        ASSERT_TRUE(io::disconnect(reader));
    }
}

// A rewind watches anew: a file read ahead once, and now in the page cache,
// is searched again without hints.
TEST_F(Readahead, ARewindWatchesTheReadsAnew) {
    write_big_file();
    fake_clock().waits = "WW";
    ASSERT_EQ(io::connect(reader, file("big.d"), Form::dataset, Position::start), 0);
    search();
    const std::size_t given = hints().size();
    EXPECT_GT(given, 0u);
    ASSERT_TRUE(io::rewind(reader));
    fake_clock().waits.clear();
    search();
    EXPECT_EQ(hints().size(), given);
}

// Given by the read-ahead thread, no hint reaches the file's descriptor
// once its unit is disconnected: the descriptor's number may belong to
// another file by then.
TEST_F(Readahead, NoHintReachesAFileAfterItsUnitIsDisconnected) {
    write_big_file();
    static std::atomic<bool> closed = false;
    static std::atomic<int> after_close = 0;
    closed = false;
    after_close = 0;
    io::detail::set_read_ahead_in_background(true);
    io::system_calls().fadvise = [](int, off_t, off_t, int) {
        if (closed) ++after_close;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 0;
    };
    for (int round = 0; round < 5; ++round) {
        fake_clock() = FakeClock{std::string(entries, 'W')};
        ASSERT_EQ(io::connect(reader, file("big.d"), Form::dataset, Position::start), 0);
        std::vector<std::int64_t> label(8);
        for (int e = 0; e < 10 + 6 * round; ++e) {
            ASSERT_EQ(io::read_record(reader, label), ReadStatus::ok);
            ASSERT_EQ(io::skip_record(reader), ReadStatus::ok);
        }
        ASSERT_TRUE(io::disconnect(reader));
        closed = true;
        io::detail::wait_for_read_ahead();
        EXPECT_EQ(after_close, 0) << "round " << round;
        closed = false;
    }
}

// A pipe cannot be read ahead of: no hint is given for it.
TEST_F(Readahead, APipeIsNotReadAhead) {
    const std::string fifo = file("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(io::connect(reader, fifo, Form::dataset, Position::start), 0);
    ASSERT_EQ(io::connect(writer, fifo, Form::dataset, Position::start), 0);
    ASSERT_TRUE(io::write_record(writer, record_words(0, 8)));
    ASSERT_TRUE(io::write_record(writer, record_words(1, 1000)));
    ASSERT_TRUE(io::disconnect(writer));
    std::vector<std::int64_t> label(8);
    ASSERT_EQ(io::read_record(reader, label), ReadStatus::ok);
    ASSERT_EQ(io::skip_record(reader), ReadStatus::ok);
    EXPECT_EQ(io::skip_record(reader), ReadStatus::end_of_file);
    EXPECT_TRUE(hints().empty());
}

}  // namespace
