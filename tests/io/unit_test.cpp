// The unit layer: record framing and words on disk, text lines, sequential
// positioning (append, truncation, end of file, rewind), partial reads and
// passing over, files cut short or framed wrongly, and entries written
// with one write that fail at the record the write stopped in.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "io/unit.h"
#include "support/test_support.h"

namespace {

using io::Form;
using io::Position;
using io::ReadStatus;

constexpr std::int64_t u = 21;

std::string payload8(std::initializer_list<std::uint64_t> words) {
    std::string p;
    for (std::uint64_t w : words) support::put_u64(p, w);
    return p;
}

class UnitTest : public ::testing::Test {
protected:
    void TearDown() override { io::disconnect(u); }

    std::string file(std::string_view name) const { return (dir / name).string(); }

    void connect(std::string_view name, Form form = Form::dataset, Position pos = Position::start) {
        ASSERT_EQ(io::connect(u, file(name), form, pos), 0);
    }

    // Disconnects the unit and returns the bytes of its file.
    std::string closed(std::string_view name) {
        EXPECT_TRUE(io::disconnect(u));
        return support::read_file(dir / name);
    }

    std::vector<std::int64_t> read_words(std::size_t n, int width = 8) {
        std::vector<std::int64_t> w(n, -7);
        EXPECT_EQ(io::read_record(u, w, width), ReadStatus::ok);
        return w;
    }

    support::TempDir dir;
};

TEST_F(UnitTest, EightByteWordsAreBigEndianBetweenMatchingCounts) {
    const std::vector<std::int64_t> words = {1, -1, std::numeric_limits<std::int64_t>::min(),
                                             0x0102030405060708};
    connect("a.d");
    ASSERT_TRUE(io::write_record(u, words));
    ASSERT_TRUE(io::write_record(u, std::span<const std::int64_t>()));
    const std::string expected =
        support::framed(payload8({1, ~0ull, 1ull << 63, 0x0102030405060708})) + support::framed("");
    EXPECT_EQ(closed("a.d"), expected);

    connect("a.d");
    EXPECT_EQ(read_words(4), words);
    EXPECT_EQ(io::read_record(u, {}), ReadStatus::ok);
    EXPECT_EQ(io::read_record(u, {}), ReadStatus::end_of_file);
    EXPECT_EQ(io::last_read_status(u), ReadStatus::end_of_file);
}

TEST_F(UnitTest, FourByteWordsAndHalvesOfEightByteWords) {
    connect("a.d");
    const std::vector<std::int64_t> halves = {0x01020304, 0xFFFFFFFF};
    ASSERT_TRUE(io::write_record(u, halves, 4));
    EXPECT_EQ(closed("a.d"), support::framed("\x01\x02\x03\x04\xFF\xFF\xFF\xFF"));

    // A host with 32-bit words reads an 8-byte word as two halves, the
    // high-order half first.
    support::write_file(dir / "b.d", support::framed(payload8({0x1122334455667788, 5})));
    connect("b.d");
    EXPECT_EQ(read_words(4, 4), (std::vector<std::int64_t>{0x11223344, 0x55667788, 0, 5}));
}

TEST_F(UnitTest, WordWidthsOtherThanFourOrEightAreRefused) {
    support::write_file(dir / "a.d", support::framed(payload8({1})));
    connect("a.d");
    std::int64_t w[1];
    EXPECT_EQ(io::read_record(u, w, 0), ReadStatus::failure);
    EXPECT_EQ(io::read_record(u, w, 3), ReadStatus::failure);
    EXPECT_FALSE(io::write_record(u, w, 0));
}

TEST_F(UnitTest, TextLinesRoundTrip) {
    connect("t.txt", Form::text);
    for (const char* line : {"first", "", "  x  "}) ASSERT_TRUE(io::write_line(u, line));
    EXPECT_EQ(closed("t.txt"), "first\n\n  x  \n");

    // The last line may lack its line ending.
    support::write_file(dir / "t.txt", "first\n\nlast");
    connect("t.txt", Form::text);
    std::string line = "stale";
    for (const char* expected : {"first", "", "last"}) {
        ASSERT_EQ(io::read_line(u, line), ReadStatus::ok);
        EXPECT_EQ(line, expected);
    }
    EXPECT_EQ(io::read_line(u, line), ReadStatus::end_of_file);
    EXPECT_EQ(line, "");
}

TEST_F(UnitTest, ALineLongerThanTheLimitKeepsItsStartAndPassesOverTheRest) {
    const std::string start = "PMSL         0.0065    0";
    support::write_file(dir / "card", start + std::string(io::max_line_length, '\0') + "x\nnext\n");
    connect("card", Form::text);
    std::string line;
    ASSERT_EQ(io::read_line(u, line), ReadStatus::ok);
    EXPECT_EQ(line.size(), io::max_line_length);
    EXPECT_TRUE(line.starts_with(start));
    ASSERT_EQ(io::read_line(u, line), ReadStatus::ok);
    EXPECT_EQ(line, "next");
    EXPECT_EQ(io::read_line(u, line), ReadStatus::end_of_file);
}

TEST_F(UnitTest, PositionEndAppendsAfterEarlierContents) {
    const std::string a = support::framed(payload8({1}));
    support::write_file(dir / "a.d", a);
    connect("a.d", Form::dataset, Position::end);
    ASSERT_TRUE(io::write_record(u, std::vector<std::int64_t>{2}));
    EXPECT_EQ(closed("a.d"), a + support::framed(payload8({2})));

    support::write_file(dir / "list", "earlier\n");
    connect("list", Form::text, Position::end);
    ASSERT_TRUE(io::write_line(u, "later"));
    EXPECT_EQ(closed("list"), "earlier\nlater\n");
}

TEST_F(UnitTest, WritingOverALongerFileLeavesNoTail) {
    const std::string a = support::framed(payload8({1, 2, 3}));
    const std::string b = support::framed(payload8({4}));
    support::write_file(dir / "a.d", a + a + a);
    connect("a.d");
    ASSERT_TRUE(io::write_record(u, std::vector<std::int64_t>{4}));
    EXPECT_EQ(closed("a.d"), b);

    // After reading, the first write ends the file at the record written.
    support::write_file(dir / "a.d", a + a + a);
    connect("a.d");
    read_words(3);
    ASSERT_TRUE(io::write_record(u, std::vector<std::int64_t>{4}));
    EXPECT_EQ(closed("a.d"), a + b);

    support::write_file(dir / "t.txt", "a long earlier line\nand more\n");
    connect("t.txt", Form::text);
    ASSERT_TRUE(io::write_line(u, "x"));
    EXPECT_EQ(closed("t.txt"), "x\n");
}

// A unit connected at its end writes at the file's end at the time of
// writing: what another process appended after the connection is kept.
TEST_F(UnitTest, AppendingFollowsWhatOthersAppendedMeanwhile) {
    support::write_file(dir / "list", "earlier\n");
    connect("list", Form::text, Position::end);
    ASSERT_TRUE(io::write_line(u, "mine 1"));
    ASSERT_TRUE(io::flush(u));
    {
        std::ofstream other(dir / "list", std::ios::app);
        other << "theirs\n";
    }
    ASSERT_TRUE(io::write_line(u, "mine 2"));
    EXPECT_EQ(closed("list"), "earlier\nmine 1\ntheirs\nmine 2\n");
}

// A unit held as a result holds, when it is closed, exactly what was written
// to it: nothing when nothing was. A unit that is not is left as it was.
TEST_F(UnitTest, AResultHoldsExactlyWhatWasWrittenToIt) {
    const std::string a = support::framed(payload8({1, 2, 3}));
    const std::string b = support::framed(payload8({4}));
    support::write_file(dir / "r.d", a + a);
    connect("r.d");
    io::hold_as_result(u);
    EXPECT_EQ(closed("r.d"), "");

    support::write_file(dir / "r.d", a + a);
    connect("r.d");
    io::hold_as_result(u);
    ASSERT_TRUE(io::write_record(u, std::vector<std::int64_t>{4}));
    EXPECT_EQ(closed("r.d"), b);

    // Closed with every unit at the end of a run, the same.
    support::write_file(dir / "r.d", a);
    connect("r.d");
    io::hold_as_result(u);
    EXPECT_TRUE(io::close_all(nullptr));
    EXPECT_EQ(support::read_file(dir / "r.d"), "");

    support::write_file(dir / "r.d", a);
    connect("r.d");
    EXPECT_EQ(closed("r.d"), a);
}

// In a run that is failing, a result that received no write keeps its file
// whole; one that was written still ends at its last write.
TEST_F(UnitTest, AFailingRunKeepsAResultItDidNotWrite) {
    const std::string a = support::framed(payload8({1, 2, 3}));
    const std::string b = support::framed(payload8({4}));
    io::keep_unwritten_results();
    support::write_file(dir / "r.d", a + a);
    connect("r.d");
    io::hold_as_result(u);
    EXPECT_TRUE(io::close_all(nullptr));
    EXPECT_EQ(support::read_file(dir / "r.d"), a + a);

    support::write_file(dir / "r.d", a + a);
    connect("r.d");
    io::hold_as_result(u);
    ASSERT_TRUE(io::write_record(u, std::vector<std::int64_t>{4}));
    EXPECT_TRUE(io::close_all(nullptr));
    EXPECT_EQ(support::read_file(dir / "r.d"), b);
    io::keep_unwritten_results(false);
}

// A text line whose end is not met within the bound is a failure, and the
// read stops there: a file that never ends (/dev/zero) ends the read.
TEST_F(UnitTest, ALineWithoutAnEndWithinTheBoundIsAFailure) {
    support::write_file(dir / "long", std::string(io::max_line_bytes + 10, 'x') + "\n");
    for (const std::string& name : {file("long"), std::string("/dev/zero")}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(io::connect(u, name, Form::text, Position::start), 0);
        std::string line;
        EXPECT_EQ(io::read_line(u, line), ReadStatus::failure);
        EXPECT_EQ(io::last_read_failure(u).fault, io::ReadFault::line_too_long);
        EXPECT_LE(io::bytes_read(u), static_cast<std::int64_t>(io::max_line_bytes + (64 << 10)));
        io::disconnect(u);
    }
    support::write_file(dir / "long", std::string(io::max_line_bytes - 10, 'x') + "\nnext\n");
    connect("long", Form::text);
    std::string line;
    EXPECT_EQ(io::read_line(u, line), ReadStatus::ok);
    EXPECT_EQ(io::read_line(u, line), ReadStatus::ok);
    EXPECT_EQ(line, "next");
}

TEST_F(UnitTest, ConnectingWithoutWritingKeepsTheFile) {
    const std::string a = support::framed(payload8({1}));
    support::write_file(dir / "a.d", a + a);
    connect("a.d");
    read_words(1);
    ASSERT_TRUE(io::rewind(u));
    EXPECT_EQ(closed("a.d"), a + a);
}

TEST_F(UnitTest, EndFileRemovesWhatFollowsThePosition) {
    const std::string a = support::framed(payload8({1}));
    const std::string b = support::framed(payload8({2, 3}));
    support::write_file(dir / "a.d", a + b + a);
    connect("a.d");
    ASSERT_EQ(io::skip_record(u), ReadStatus::ok);
    ASSERT_TRUE(io::end_file(u));
    EXPECT_EQ(io::read_record(u, {}), ReadStatus::end_of_file);
    EXPECT_EQ(closed("a.d"), a);

    support::write_file(dir / "t.txt", "card 1\ncard 2\n");
    connect("t.txt", Form::text);
    std::string line;
    ASSERT_EQ(io::read_line(u, line), ReadStatus::ok);
    ASSERT_TRUE(io::rewind(u));
    ASSERT_TRUE(io::end_file(u));
    EXPECT_EQ(closed("t.txt"), "");
}

TEST_F(UnitTest, RewindReturnsToTheFirstRecord) {
    connect("a.d");
    ASSERT_TRUE(io::write_record(u, std::vector<std::int64_t>{10}));
    ASSERT_TRUE(io::write_record(u, std::vector<std::int64_t>{20}));
    ASSERT_TRUE(io::rewind(u));
    EXPECT_EQ(read_words(1)[0], 10);
    EXPECT_EQ(read_words(1)[0], 20);
    EXPECT_EQ(io::skip_record(u), ReadStatus::end_of_file);
    ASSERT_TRUE(io::rewind(u));
    EXPECT_EQ(io::last_read_status(u), ReadStatus::ok);
    EXPECT_EQ(read_words(1)[0], 10);
}

TEST_F(UnitTest, ShortBufferTakesTheFirstWordsAndPassesOverTheRest) {
    support::write_file(dir / "a.d", support::framed(payload8({1, 2, 3, 4, 5})) +
                                         support::framed(payload8({6, 7})) +
                                         support::framed(payload8({8})));
    connect("a.d");
    EXPECT_EQ(read_words(2), (std::vector<std::int64_t>{1, 2}));
    // A record shorter than asked for is a failure, passed over whole.
    std::vector<std::int64_t> five(5);
    EXPECT_EQ(io::read_record(u, five), ReadStatus::failure);
    EXPECT_EQ(io::last_read_status(u), ReadStatus::failure);
    EXPECT_EQ(read_words(1)[0], 8);
}

TEST_F(UnitTest, ManySmallRecordsAcrossBufferBoundaries) {
    // Records of 0 to 12 words, enough of them to fill the buffer many
    // times, read back with every third one passed over.
    connect("a.d");
    std::vector<std::int64_t> w(12);
    for (std::int64_t r = 0; r < 20000; ++r) {
        const auto n = static_cast<std::size_t>(r % 13);
        for (std::size_t k = 0; k < n; ++k) w[k] = r * 100 + static_cast<std::int64_t>(k);
        ASSERT_TRUE(io::write_record(u, std::span(w).first(n)));
    }
    ASSERT_TRUE(io::rewind(u));
    for (std::int64_t r = 0; r < 20000; ++r) {
        const auto n = static_cast<std::size_t>(r % 13);
        if (r % 3 == 0) {
            ASSERT_EQ(io::skip_record(u), ReadStatus::ok) << r;
            continue;
        }
        ASSERT_EQ(io::read_record(u, std::span(w).first(n)), ReadStatus::ok) << r;
        for (std::size_t k = 0; k < n; ++k)
            ASSERT_EQ(w[k], r * 100 + static_cast<std::int64_t>(k)) << r;
    }
    EXPECT_EQ(io::read_record(u, {}), ReadStatus::end_of_file);
}

TEST_F(UnitTest, PassingOverLargeRecordsDoesNotFetchThem) {
    // Eight entries of a label and a data record of 1 MiB; only the labels
    // are read.
    constexpr std::int64_t entries = 8, data_words = 128 * 1024;
    connect("big.d");
    std::vector<std::int64_t> data(data_words, 0x5555);
    for (std::int64_t e = 0; e < entries; ++e) {
        ASSERT_TRUE(io::write_record(u, std::vector<std::int64_t>{e, 1, 2, 3, 4, 5, 6, 7}));
        ASSERT_TRUE(io::write_record(u, data));
    }
    ASSERT_TRUE(io::disconnect(u));
    const auto size = static_cast<std::int64_t>(std::filesystem::file_size(dir / "big.d"));

    connect("big.d");
    for (std::int64_t e = 0; e < entries; ++e) {
        EXPECT_EQ(read_words(8)[0], e);
        ASSERT_EQ(io::skip_record(u), ReadStatus::ok);
    }
    EXPECT_EQ(io::skip_record(u), ReadStatus::end_of_file);
    EXPECT_LT(io::bytes_read(u), size / 10);

    // Reading only the first words of a large record passes over the rest
    // in the same way.
    ASSERT_TRUE(io::rewind(u));
    const std::int64_t before = io::bytes_read(u);
    for (std::int64_t e = 0; e < entries; ++e) {
        EXPECT_EQ(read_words(8)[0], e);
        EXPECT_EQ(read_words(1)[0], 0x5555);
    }
    EXPECT_LT(io::bytes_read(u) - before, size / 10);
}

TEST_F(UnitTest, CleanEndOfFileOnlyAtARecordBoundary) {
    support::write_file(dir / "empty.d", "");
    connect("empty.d");
    EXPECT_EQ(io::read_record(u, {}), ReadStatus::end_of_file);
    EXPECT_EQ(io::skip_record(u), ReadStatus::end_of_file);

    support::write_file(dir / "one.d", support::framed(payload8({1})));
    connect("one.d");
    EXPECT_EQ(io::skip_record(u), ReadStatus::ok);
    EXPECT_EQ(io::skip_record(u), ReadStatus::end_of_file);
    EXPECT_EQ(io::last_read_status(u), ReadStatus::end_of_file);
}

struct Broken {
    const char* what;
    std::string bytes;  // follows one sound record
};

using support::count;

TEST_F(UnitTest, DamagedFramingIsAFailureNeverEndOfFile) {
    const std::string sound = support::framed(payload8({42}));
    const std::string eight(8, 'x');
    const std::vector<Broken> cases = {
        {"count larger than the rest of the file", count(1000) + eight + count(1000)},
        {"count of 2^32-1", count(0xFFFFFFFFu) + eight + count(0xFFFFFFFFu)},
        {"file cut inside the leading count", std::string("\0\0", 2)},
        {"file cut inside the payload", count(16) + eight},
        {"file cut inside the trailing count", count(8) + eight + std::string("\0\0", 2)},
        {"file ending after the payload", count(8) + eight},
        {"trailing count that differs", count(8) + eight + count(16)},
    };
    for (const Broken& c : cases) {
        SCOPED_TRACE(c.what);
        support::write_file(dir / "bad.d", sound + c.bytes);
        connect("bad.d");
        // Read in full, in part (the rest passed over), or skipped.
        for (std::size_t n : {0, 1}) {
            ASSERT_TRUE(io::rewind(u));
            EXPECT_EQ(read_words(1)[0], 42);
            std::vector<std::int64_t> w(n);
            EXPECT_EQ(io::read_record(u, w), ReadStatus::failure);
            EXPECT_EQ(io::last_read_status(u), ReadStatus::failure);
        }
        ASSERT_TRUE(io::rewind(u));
        EXPECT_EQ(io::skip_record(u), ReadStatus::ok);
        EXPECT_EQ(io::skip_record(u), ReadStatus::failure);
        // Whatever follows is the layer's answer, never a crash.
        io::skip_record(u);
        std::int64_t w[1];
        io::read_record(u, w);
    }
}

TEST_F(UnitTest, ConnectCreatesAMissingFileEmpty) {
    connect("new.d");
    EXPECT_TRUE(io::connected(u));
    EXPECT_EQ(io::path(u), file("new.d"));
    EXPECT_EQ(io::read_record(u, {}), ReadStatus::end_of_file);
    EXPECT_EQ(closed("new.d"), "");
    EXPECT_FALSE(io::connected(u));
}

TEST_F(UnitTest, AFileIsConnectedToOneUnitAtATimeUnderAnyName) {
    connect("data.d");
    std::filesystem::create_symlink("data.d", dir / "other-name.d");
    for (const char* name : {"data.d", "other-name.d"}) {
        EXPECT_EQ(io::connect(u + 1, file(name), Form::dataset, Position::start),
                  io::already_connected)
            << name;
        EXPECT_FALSE(io::connected(u + 1));
    }
    // The unit itself may connect it again; once free, any unit may.
    connect("other-name.d");
    ASSERT_TRUE(io::disconnect(u));
    EXPECT_EQ(io::connect(u + 1, file("data.d"), Form::dataset, Position::start), 0);
    EXPECT_TRUE(io::disconnect(u + 1));
    // Devices are not files to be overwritten.
    ASSERT_EQ(io::connect(u, "/dev/null", Form::text, Position::end), 0);
    EXPECT_EQ(io::connect(u + 1, "/dev/null", Form::text, Position::end), 0);
    EXPECT_TRUE(io::disconnect(u + 1));
}

TEST_F(UnitTest, ConnectReportsTheSystemsErrorNumber) {
    std::filesystem::create_directory(dir / "sub");
    EXPECT_EQ(io::connect(u, file("sub"), Form::dataset, Position::start), EISDIR);
    EXPECT_FALSE(io::connected(u));
    EXPECT_EQ(io::connect(u, file("missing/a.d"), Form::text, Position::start), ENOENT);
    EXPECT_FALSE(io::connected(u));
    EXPECT_EQ(io::connect(u, file("absent"), Form::text, Position::start, false), ENOENT);
    EXPECT_FALSE(std::filesystem::exists(dir / "absent"));
    EXPECT_NE(io::connect(0, file("a.d"), Form::text, Position::start), 0);
    EXPECT_NE(io::connect(io::max_unit + 1, file("a.d"), Form::text, Position::start), 0);
}

TEST_F(UnitTest, AReadOnlyFileIsConnectedForReading) {
    const std::string record = support::framed(payload8({9}));
    support::write_file(dir / "ro.d", record);
    namespace fs = std::filesystem;
    fs::permissions(dir / "ro.d",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(dir.path(), fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::add);
    // In a child without the privilege to override permissions, so that
    // the file cannot be opened for writing.
    auto r = support::run_in_child(
        [&] {
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return;
            if (::access(file("ro.d").c_str(), R_OK) != 0) {
                io::write_line(6, "out of reach");
                io::close_all(nullptr);
                return;
            }
            if (io::connect(u, file("ro.d"), Form::dataset, Position::start) != 0) return;
            std::int64_t w[1] = {0};
            const bool read = io::read_record(u, w) == ReadStatus::ok && w[0] == 9;
            io::rewind(u);
            const bool written = io::write_record(u, std::vector<std::int64_t>{1});
            io::write_line(6, read ? "read" : "not read");
            io::write_line(6, written ? "written" : "not written");
            // The loss is reported with the reason the file could not be
            // opened for writing.
            static std::string reason;
            io::flush_all([](std::string_view, std::string_view why) { reason = why; });
            io::write_line(6, reason);
            io::disconnect(u);
            io::close_all(nullptr);
        },
        dir.path());
    if (r.out == "out of reach\n") GTEST_SKIP() << "the temporary directory is out of reach";
    EXPECT_EQ(r.out, "read\nnot written\nPermission denied\n");
    EXPECT_EQ(support::read_file(dir / "ro.d"), record);
}

TEST_F(UnitTest, FlushWritesPendingOutputAndTellsWhenItCannot) {
    connect("f.d");
    ASSERT_TRUE(io::write_record(u, std::vector<std::int64_t>{5}));
    EXPECT_TRUE(io::flush(u));
    EXPECT_EQ(support::read_file(dir / "f.d"), support::framed(payload8({5})));
    EXPECT_TRUE(io::flush(u + 1));  // not connected: nothing is pending

    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    ASSERT_EQ(io::connect(u, "/dev/full", Form::dataset, Position::start), 0);
    EXPECT_TRUE(io::write_record(u, std::vector<std::int64_t>{5}));  // buffered
    EXPECT_FALSE(io::flush(u));
    EXPECT_FALSE(io::flush(u));  // still lost until reported
    static int reports = 0;
    EXPECT_FALSE(io::flush_all([](std::string_view, std::string_view) { ++reports; }));
    EXPECT_EQ(reports, 1);
}

// A pipe is read to the end of what its writers give, and cannot be read
// from its start again.
TEST_F(UnitTest, APipeEndsWithItsWritersAndCannotBeRewound) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const std::string record = support::framed(payload8({9}));
    ASSERT_EQ(::write(ends[1], record.data(), record.size()), static_cast<ssize_t>(record.size()));
    ::close(ends[1]);
    const std::string name = "/proc/self/fd/" + std::to_string(ends[0]);
    if (!std::filesystem::exists(name)) GTEST_SKIP() << "no " << name;
    ASSERT_EQ(io::connect(u, name, Form::dataset, Position::start), 0);
    ::close(ends[0]);
    EXPECT_TRUE(io::rewind(u));  // nothing read yet: still at the start
    EXPECT_EQ(read_words(1), std::vector<std::int64_t>{9});
    EXPECT_EQ(io::skip_record(u), ReadStatus::end_of_file);
    EXPECT_FALSE(io::rewind(u));
    std::int64_t w[1];
    EXPECT_EQ(io::read_record(u, w), ReadStatus::failure);
}

TEST_F(UnitTest, UnconnectedUnitsMeetEndOfFile) {
    std::string line;
    std::int64_t w[1];
    EXPECT_FALSE(io::connected(u));
    EXPECT_EQ(io::read_line(u, line), ReadStatus::end_of_file);
    EXPECT_EQ(io::read_record(u, w), ReadStatus::end_of_file);
    EXPECT_EQ(io::skip_record(u), ReadStatus::end_of_file);
    EXPECT_FALSE(io::write_record(u, w));
    EXPECT_FALSE(io::write_line(u, "x"));
}

TEST_F(UnitTest, UnitSixIsStandardOutputUntilConnected) {
    auto r = support::run_in_child(
        [&] {
            io::write_line(6, "to standard output");
            if (io::connect(6, file("list"), Form::text, Position::end) != 0) return;
            io::write_line(6, "to the report file");
            io::disconnect(6);
            io::write_line(6, "standard output again");
            io::close_all(nullptr);
        },
        dir.path());
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, "to standard output\nstandard output again\n");
    EXPECT_EQ(support::read_file(dir / "list"), "to the report file\n");
}

// An entry, a label record and a data record, reaches the file as the two
// records written one after the other would, also when the data record is
// larger than the unit's buffer.
TEST_F(UnitTest, AnEntryIsItsTwoRecordsOneAfterTheOther) {
    const std::vector<std::int64_t> label = {1, 2, 3, 4, 5, 6, 7, -8};
    std::vector<std::int64_t> big(20000);
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::int64_t>(i * 0x10001);
    for (const std::vector<std::int64_t>& data :
         {std::vector<std::int64_t>{9, 10, 11}, big, std::vector<std::int64_t>{}}) {
        SCOPED_TRACE(std::to_string(data.size()) + " data words");
        connect("e.d");
        ASSERT_EQ(io::write_entry(u, label, data), io::EntryWrite::written);
        // Written through: the file holds the entry before the unit is closed.
        std::string payload;
        for (std::int64_t w : data) support::put_u64(payload, static_cast<std::uint64_t>(w));
        const std::string entry =
            support::framed(payload8({1, 2, 3, 4, 5, 6, 7, static_cast<std::uint64_t>(-8)})) +
            support::framed(payload);
        EXPECT_EQ(support::read_file(dir / "e.d"), entry);
        EXPECT_EQ(closed("e.d"), entry);
        std::filesystem::remove(dir / "e.d");
    }
}

// A file that may grow to a limit (a full device, as the program meets
// it): the entry's write fails in its label record while the label's bytes
// do not all fit, and in its data record once they do; what fits is
// written. The data record of 20000 words is larger than the unit's
// buffer, so that a failure after its first block is met as well.
TEST_F(UnitTest, AnEntryThatMeetsALimitFailsInTheRecordTheLimitLiesIn) {
    const std::vector<std::int64_t> label = {1, 2, 3, 4, 5, 6, 7, 8};
    const std::vector<std::int64_t> data(20000, 0x0A0B0C0D);
    constexpr std::size_t label_bytes = 4 + 64 + 4, entry_bytes = label_bytes + 4 + 160000 + 4;
    struct Case {
        std::size_t limit;
        const char* outcome;
    };
    const Case cases[] = {
        {0, "label"},
        {3, "label"},
        {label_bytes - 1, "label"},
        {label_bytes, "data"},
        {label_bytes + 1, "data"},
        {70000, "data"},
        {entry_bytes - 1, "data"},
        {entry_bytes, "written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("room for " + std::to_string(c.limit) + " bytes");
        std::filesystem::remove(dir / "e.d");
        const auto r = support::run_in_child(
            [&] {
                ::signal(SIGXFSZ, SIG_IGN);
                const rlimit room{c.limit, c.limit};
                ::setrlimit(RLIMIT_FSIZE, &room);
                if (io::connect(u, file("e.d"), Form::dataset, Position::start) != 0) ::_exit(3);
                switch (io::write_entry(u, label, data)) {
                    case io::EntryWrite::written: std::printf("written"); break;
                    case io::EntryWrite::label_failed: std::printf("label"); break;
                    case io::EntryWrite::data_failed: std::printf("data"); break;
                }
                std::fflush(stdout);
                ::_exit(0);
            },
            dir.path(), 20);
        ASSERT_EQ(r.exit_status, 0) << r.err;
        EXPECT_EQ(r.out, c.outcome);
        EXPECT_EQ(std::filesystem::file_size(dir / "e.d"), std::min(c.limit, entry_bytes));
    }
}

}  // namespace

namespace {

// A connection tells whether it made its file: a missing file is created
// (and said so) once; the same name connected again, or an existing empty
// file, was not created by that connection.
TEST_F(UnitTest, AConnectionTellsWhetherItCreatedTheFile) {
    connect("new.d");
    EXPECT_TRUE(io::created(u));
    EXPECT_TRUE(std::filesystem::exists(dir / "new.d"));
    connect("new.d");
    EXPECT_FALSE(io::created(u));
    support::write_file(dir / "empty.d", "");
    connect("empty.d");
    EXPECT_FALSE(io::created(u));
    EXPECT_NE(io::connect(u, file("absent.d"), Form::dataset, Position::start, false), 0);
    EXPECT_FALSE(io::created(u));
    EXPECT_FALSE(std::filesystem::exists(dir / "absent.d"));
}

}  // namespace
