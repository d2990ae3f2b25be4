// How the unit layer fetches what it reads: large records straight into
// the caller's words, the file's size learned once and asked for again
// when a record seems to run past it, files that cannot be positioned, and
// the kernel told that a searched file is read in order.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "io/system_calls.h"
#include "io/unit.h"
#include "io/unit_buffer.h"
#include "reader_writer_fixture.h"
#include "support/test_support.h"

namespace {

using io::Form;
using io::Position;
using io::ReadStatus;

using io_test::reader;
using io_test::record_words;
using io_test::writer;
using UnitReading = io_test::ReaderWriter;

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

// The advice a unit gives the kernel, recorded in place of the system's.
struct Advice {
    int fd;
    off_t offset, length;
    int advice;
};
std::vector<Advice>& advice_given() {
    static std::vector<Advice> given;
    return given;
}
int record_advice(int fd, off_t offset, off_t length, int advice) {
    advice_given().push_back({fd, offset, length, advice});
    return 0;
}

class SequentialAdvice : public UnitReading {
protected:
    void SetUp() override {
        advice_given().clear();
        io::system_calls().fadvise = record_advice;
    }
    void TearDown() override {
        UnitReading::TearDown();
        io::system_calls().fadvise = io::real_system_calls().fadvise;
    }
    // Entries of a label and a data record of 1000 words; returns the
    // offset of each label.
    std::vector<off_t> write_file(const std::string& name) {
        std::vector<off_t> labels;
        EXPECT_EQ(io::connect(writer, file(name), Form::dataset, Position::start), 0);
        for (std::int64_t e = 0; e < entries; ++e) {
            labels.push_back(static_cast<off_t>(io::position(writer)));
            EXPECT_TRUE(io::write_record(writer, record_words(e, 8)));
            EXPECT_TRUE(io::write_record(writer, record_words(e, 1000)));
        }
        EXPECT_TRUE(io::disconnect(writer));
        return labels;
    }
    // Reads every label in turn, passing over the data records.
    void search() {
        std::vector<std::int64_t> label(8);
        for (std::int64_t e = 0; e < entries; ++e) {
            ASSERT_EQ(io::read_record(reader, label), ReadStatus::ok);
            ASSERT_EQ(label, record_words(e, 8));
            ASSERT_EQ(io::skip_record(reader), ReadStatus::ok);
        }
        EXPECT_EQ(io::skip_record(reader), ReadStatus::end_of_file);
    }
    static constexpr std::int64_t entries = 40;
};

// A file searched from its start is declared to the kernel as read in order,
// once for its descriptor, whatever the search passes over, rewinds
// included; the program itself still fetches only the labels.
TEST_F(SequentialAdvice, ASearchedFileIsDeclaredSequentialOnceAtItsFirstRead) {
    write_file("big.d");
    EXPECT_TRUE(advice_given().empty()) << "writing gives no advice";
    const auto size = static_cast<off_t>(std::filesystem::file_size(dir / "big.d"));
    ASSERT_EQ(io::connect(reader, file("big.d"), Form::dataset, Position::start), 0);
    EXPECT_TRUE(advice_given().empty()) << "connecting gives none";
    search();
    ASSERT_TRUE(io::rewind(reader));
    search();
    ASSERT_EQ(advice_given().size(), 1u);
    const Advice a = advice_given()[0];
    EXPECT_EQ(a.advice, POSIX_FADV_SEQUENTIAL);
    EXPECT_EQ(a.offset, 0);
    EXPECT_EQ(a.length, 0) << "the whole file";
    EXPECT_LT(io::bytes_read(reader), 2 * size / 20);
    ASSERT_TRUE(io::disconnect(reader));
}

// Each file is advised on its own descriptor: three inputs read in turn,
// and one connected again after its disconnection, each get their advice.
TEST_F(SequentialAdvice, EveryConnectionOfAFileGetsItsOwnAdvice) {
    write_file("a.d");
    write_file("b.d");
    std::vector<int> descriptors;
    for (const char* name : {"a.d", "b.d", "a.d"}) {
        ASSERT_EQ(io::connect(reader, file(name), Form::dataset, Position::start), 0);
        descriptors.push_back(io::detail::unit_at(reader)->fd);
        search();
        ASSERT_TRUE(io::disconnect(reader));
    }
    ASSERT_EQ(advice_given().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(advice_given()[i].fd, descriptors[i]);
}

// Advice the kernel refuses changes nothing but the speed: the search reads
// the same records.
TEST_F(SequentialAdvice, ARefusedAdviceChangesNothingButTheSpeed) {
    write_file("big.d");
    io::system_calls().fadvise = [](int, off_t, off_t, int) { return EINVAL; };
    ASSERT_EQ(io::connect(reader, file("big.d"), Form::dataset, Position::start), 0);
    search();
    std::vector<std::int64_t> words(1000);
    ASSERT_TRUE(io::rewind(reader));
    ASSERT_EQ(io::skip_record(reader), ReadStatus::ok);
    ASSERT_EQ(io::read_record(reader, words), ReadStatus::ok);
    EXPECT_EQ(words, record_words(0, 1000));
}

// A pipe cannot be read ahead of: no advice is given for it.
TEST_F(SequentialAdvice, APipeIsNotAdvised) {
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
    EXPECT_TRUE(advice_given().empty());
}

}  // namespace
