/*
 * Writes entries with recput and compares the file byte for byte with the expected label and data
 * records. Each record is framed by its length in four bytes before and after, so a label record
 * takes 4 + 64 + 4 = 72 bytes and the data record starts at offset 72. The label decides how many
 * data words are written, not the size of the buffer. Writes that must fail run in a child
 * process, because recput then ends the program, with code -1 for the label record and -2 for the
 * data record.
 */
#include <gtest/gtest.h>

#include "dataset/dataset.h"
#include "fixtures.h"
#include "termination/xit.h"

using toolkit::recput;
using toolkit::xit;

namespace {

// Takes two digits at a time, so an odd digit at the end is dropped. A pair that does not start
// with a hex digit makes std::stoi throw, which fails the test.
std::string from_hex(std::string_view hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return bytes;
}

TEST(Recput, ExampleEntryOnDisk) {
    fixture::DatasetFile file(21);
    // 128 * 64 = 8192 values at density 4 take 2048 words, and two header words make 2050. That is
    // 16400 bytes, or 4010 in hex, the length word expected around the data record.
    const auto data = fixture::numbered(2050);
    auto ibuf = fixture::buffer("GRID", 6, "TEMP", 995, 128, 64, 0, 4, data);
    recput(file.unit(), ibuf);

    const std::string disk = file.bytes();
    ASSERT_EQ(disk.size(), 72u + 4 + 16400 + 4);
    EXPECT_EQ(disk.substr(0, 72), from_hex("00000040"
                                           "4752494420202020"
                                           "0000000000000006"
                                           "54454D5020202020"
                                           "00000000000003E3"
                                           "0000000000000080"
                                           "0000000000000040"
                                           "0000000000000000"
                                           "0000000000000004"
                                           "00000040"));
    EXPECT_EQ(disk.substr(72, 4), from_hex("00004010"));
    EXPECT_EQ(disk.substr(76, 16400), fixture::payload(data));
    EXPECT_EQ(disk.substr(76 + 16400), from_hex("00004010"));
}

TEST(Recput, RecordSizesFollowTheLength) {
    struct Case {
        // Densities 0 and 1 both take one word for each value, so 6 values give 48 bytes. A
        // dimension of zero or less still gives a data record, an empty one of two zero length
        // words, so that every label is followed by a data record.
        std::int64_t dim1, npack;
        std::size_t data_bytes;
    } cases[] = {{6, 1, 48}, {6, 0, 48}, {0, 0, 0}, {0, 1, 0}, {-4, 0, 0}};
    for (const Case& c : cases) {
        fixture::DatasetFile file(21);
        // The buffer holds six data words in every case, so only the label can account for the
        // different sizes.
        auto ibuf =
            fixture::buffer("GRID", 1, "PMSL", 1, c.dim1, 1, 0, c.npack, fixture::numbered(6));
        recput(file.unit(), ibuf);
        const std::string disk = file.bytes();
        std::string data_record;
        support::put_u32(data_record, static_cast<std::uint32_t>(c.data_bytes));
        data_record += disk.substr(76, c.data_bytes);
        support::put_u32(data_record, static_cast<std::uint32_t>(c.data_bytes));
        EXPECT_EQ(disk.size(), 72 + 8 + c.data_bytes) << "dim1 " << c.dim1;
        EXPECT_EQ(disk.substr(72), data_record) << "dim1 " << c.dim1;
    }
}

TEST(Recput, NegativeStepAndLevelAreWrittenAsTheyStand) {
    fixture::DatasetFile file(21);
    auto ibuf = fixture::buffer("GRID", -3, "TEMP", -1, 1, 1, -7, 0, {42});
    recput(file.unit(), ibuf);
    // All 64 bits of the step, level and aux words go out with their sign. The level is not cut to
    // 32 bits on writing.
    EXPECT_EQ(file.bytes().substr(0, 72),
              support::label_record("GRID", -3, "TEMP", -1, 1, 1, -7, 0));
}

TEST(Recput, CharacterDataReachTheFileInReadingOrder) {
    fixture::DatasetFile file(21);
    auto ibuf = fixture::buffer("CHAR", 1, "TEXT", 1, 2, 1, 0, 0,
                                {fixture::text_word("ABCDEFGH"), fixture::text_word("IJKLMNOP")});
    recput(file.unit(), ibuf);
    // Numbers are stored with the high byte first, but text keeps the byte order it has in memory;
    // swapping it like a number would put "HGFEDCBA" in the file on a little-endian host.
    EXPECT_EQ(file.bytes().substr(72), support::framed("ABCDEFGHIJKLMNOP"));
}

TEST(Recput, FailedWritesEndTheProgram) {
    // Each record is written through to the file: on a full device the
    // label record fails at once, whatever the size of the record.
    for (std::int64_t values : {6, 20000}) {
        auto full = fixture::in_child([values] {
            io::connect(31, "/dev/full", io::Form::dataset, io::Position::start);
            auto ibuf = fixture::buffer("GRID", 1, "PMSL", 1, values, 1, 0, 0,
                                        fixture::numbered(static_cast<std::size_t>(values)));
            recput(31, ibuf);
            // Reached only if recput returns, in which case the last line would no longer be the
            // RECPUT failure the test looks for.
            xit("TEST", 0);
        });
        EXPECT_EQ(full.exit_status, 134) << values;
        EXPECT_EQ(fixture::lines(full.out).back(), fixture::failure_line("RECPUT", -1)) << values;
        EXPECT_NE(full.err.find("/dev/full"), std::string::npos) << full.err;
    }

    // A unit that was never connected fails in the same way as a full device, at the label record
    // with code -1.
    auto unconnected = fixture::in_child([] {
        auto ibuf = fixture::buffer("GRID", 1, "PMSL", 1, 6, 1, 0, 1, fixture::numbered(6));
        recput(32, ibuf);
        xit("TEST", 0);
    });
    EXPECT_EQ(unconnected.exit_status, 134);
    EXPECT_EQ(fixture::lines(unconnected.out).back(), fixture::failure_line("RECPUT", -1));
}

// A label that promises more data words than the buffer holds cannot be
// written whole: the data record fails instead of reading past the buffer,
// and the entry is left with its label record alone.
TEST(Recput, DataBeyondTheBufferFailsTheDataRecord) {
    // The buffer holds 6 data words. A label asking for 7 is just one too many, while 2^40 words
    // would be 2^43 bytes, far more than a four-byte length word can express.
    for (std::int64_t dim1 : {std::int64_t{7}, std::int64_t{1} << 40}) {
        support::TempDir dir;
        const std::string path = (dir / "data").string();
        auto r = fixture::in_child([&] {
            io::connect(33, path, io::Form::dataset, io::Position::start);
            auto ibuf = fixture::buffer("CHAR", 1, "TEXT", 1, dim1, 1, 0, 0, fixture::numbered(6));
            recput(33, ibuf);
        });
        EXPECT_EQ(r.exit_status, 134);
        EXPECT_EQ(fixture::lines(r.out).back(), fixture::failure_line("RECPUT", -2));
        // The parent owns the directory, so the file is still there after the child has ended. It
        // holds the label record alone, without even the opening length word of the data record.
        EXPECT_EQ(support::read_file(dir / "data"),
                  support::label_record("CHAR", 1, "TEXT", 1, dim1, 1, 0, 0));
    }
}

}  // namespace
