// The machine descriptor, byte order, byte reversal, label words and the
// label line of the report.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "io/unit.h"
#include "packing/packing.h"
#include "support/test_support.h"

using namespace toolkit;

namespace {

// Copies the bytes in address order, which shows a label as text. On a little-endian host the
// lowest byte comes first, so a word ending in 44495247 begins with 47 52 49 44, "GRID".
std::string memory_image(std::int64_t word) {
    char bytes[8];
    std::memcpy(bytes, &word, 8);
    return std::string(bytes, 8);
}

// The literal label words in the tests below hold for such a host, so a failure here explains
// failures there.
TEST(MachineWords, ThisHostHasSixtyFourBitWordsAndIsLittleEndian) {
    EXPECT_EQ(me32o64(), 1);
    EXPECT_EQ(inteflt(), 1);
    EXPECT_TRUE(lendian());
}

TEST(MachineWords, FirstLabelWordSetsTheDescriptor) {
    // As at process start: nothing has set the descriptor yet.
    reset_packing_records();
    const std::int64_t first = nc4to8("GRID");
    EXPECT_EQ(machtyp.machine, 1);
    EXPECT_EQ(machtyp.intsize, 1);
    EXPECT_EQ(nc4to8_state.iflag, -99);
    EXPECT_EQ(first, 0x2020202044495247);
    EXPECT_EQ(nc4to8("GRID"), first);
}

TEST(MachineWords, LabelWordsHoldTheCharactersThenFourBlanks) {
    EXPECT_EQ(nc4to8("GRID"), 0x2020202044495247);
    EXPECT_EQ(memory_image(nc4to8("GRID")), "GRID    ");
    EXPECT_EQ(nc4to8("    "), 0x2020202020202020);
    EXPECT_EQ(memory_image(nc4to8("  -1")), "  -1    ");
    EXPECT_EQ(memory_image(nc4to8("temp")), "temp    ");
    EXPECT_EQ(nc4to8("AB"), nc4to8("AB  "));
    EXPECT_EQ(nc4to8("PMSLX"), nc4to8("PMSL"));
    EXPECT_NE(nc4to8("TEMP"), nc4to8("PMSL"));
    EXPECT_EQ(label_text(nc4to8("LNSP")), "LNSP");
}

TEST(MachineWords, ReverseEightOrFourBytes) {
    std::int64_t w = 0x0102030405060708;
    reverse(w, 8);
    EXPECT_EQ(w, 0x0807060504030201);
    reverse(w, 8);
    EXPECT_EQ(w, 0x0102030405060708);

    // With 4 bytes, the low half 55 66 77 88 is turned round and the upper half of the result is
    // zero.
    w = 0x1122334455667788;
    reverse(w, 4);
    EXPECT_EQ(w, 0x88776655);

    // The character word of a label, as it comes from the file read as a
    // big-endian number, holds its characters first once reversed.
    std::int64_t kind = 0x4752494420202020;
    reverse(kind, 8);
    EXPECT_EQ(kind, nc4to8("GRID"));
    std::int64_t negative = -2;
    reverse(negative, 8);
    reverse(negative, 8);
    EXPECT_EQ(negative, -2);
}

TEST(MachineWords, ReverseOfAnotherWidthEndsTheRunAbnormally) {
    support::TempDir dir;
    for (std::int64_t nbytes : {5, 0}) {
        auto r = support::run_in_child(
            [nbytes] {
                std::int64_t w = 1;
                reverse(w, nbytes);
            },
            dir.path());
        EXPECT_EQ(r.exit_status, 134) << nbytes;
        // rfind from position 0 tests for a prefix, so further text from the abort may follow the
        // message.
        EXPECT_EQ(r.err.rfind("REVERSE CALLED WITH INVALID NBYTES\n", 0), 0u) << r.err;
        EXPECT_EQ(r.out, "") << nbytes;
    }
}

// Prints in a child and returns its captured output. The array is taken by reference with its
// length, so a label of another size does not compile.
std::string printed_label(const std::int64_t (&ibuf)[8]) {
    support::TempDir dir;
    auto r = support::run_in_child(
        [&] {
            prtlab(ibuf);
            io::close_all(nullptr);
        },
        dir.path());
    EXPECT_EQ(r.exit_status, 0);
    return r.out;
}

TEST(MachineWords, LabelLine) {
    const std::int64_t ibuf[8] = {nc4to8("GRID"), 0, nc4to8("TEMP"), 1000, 128, 64, 0, 2};
    const std::string line = printed_label(ibuf);
    EXPECT_EQ(line, " GRID         0  TEMP      1000     128      64       0       2\n");
    // 63 columns and the line end.
    ASSERT_EQ(line.size(), 64u);
    EXPECT_EQ(line.substr(1, 4), "GRID");
    EXPECT_EQ(line.substr(17, 4), "TEMP");
    // Numbers are right-justified, so the last column of each field is filled: fields of ten
    // columns end at 15 and 31, and four of eight end at 39, 47, 55 and 63.
    for (std::size_t last_column : {15, 31, 39, 47, 55, 63})
        EXPECT_NE(line[last_column - 1], ' ') << last_column;
}

TEST(MachineWords, LabelLineWithNumbersTooWideOrNegative) {
    // Eleven digits do not fit ten columns, nor nine digits eight, and such fields turn into
    // stars; -9999999 fills its eight columns exactly.
    const std::int64_t ibuf[8] = {
        nc4to8("SPEC"), 12345678901, nc4to8("LNSP"), -1, 123456789, -9999999, -1, -4};
    EXPECT_EQ(printed_label(ibuf),
              " SPEC**********  LNSP        -1********-9999999      -1      -4\n");
}

}  // namespace
