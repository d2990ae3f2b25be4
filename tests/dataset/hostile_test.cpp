// Files that no writer of the system produces end a search with ok false or
// a clean end of the program, never a crash.
#include <gtest/gtest.h>

#include <limits>

#include "dataset/dataset.h"
#include "fixtures.h"

using toolkit::fbuffin;
using toolkit::getfld2;
using toolkit::recget;

namespace {

using fixture::word;
using support::framed;
using support::label_record;
using support::put_u32;

constexpr std::int64_t unit = 24;

// Two values at density 0, so the label calls for a data record of two words, or 16 bytes.
std::string label(std::string_view name) { return label_record("GRID", 1, name, 1, 2, 1, 0, 0); }

// Frames a payload between two counts that need not agree with each other or with its length.
// Support::framed is used where the framing itself should be right.
std::string with_count(std::uint32_t leading, std::string_view payload, std::uint32_t trailing) {
    std::string r;
    put_u32(r, leading);
    r += payload;
    put_u32(r, trailing);
    return r;
}

const std::string two_words = fixture::payload({1, 2});

// One damaged file and the text that names it in a failure message.
struct HostileCase {
    const char* what;
    std::string bytes;
    bool framing_intact = false;  // only a read of the data record fails
};

std::vector<HostileCase> hostile_cases() {
    std::string cut_label;
    // The count promises the 64 bytes of a full label, but the file ends after 30.
    put_u32(cut_label, 64);
    cut_label += std::string(30, 'x');
    std::string cut_count = label("TEMP");
    // Half of the four-byte count that should open the data record.
    cut_count += std::string(2, '\0');
    // Apart from the entry marked true, the damage lies in the framing or in the label record, so
    // it stops a reader that only wants to get past the entry. The marked one is a well-formed
    // record of 8 bytes where the label calls for 16, and that shows only when the data is read.
    return {
        {"data count larger than the file", label("TEMP") + with_count(0x7FFFFFF0, two_words, 16)},
        {"data count 0xFFFFFFFF", label("TEMP") + with_count(0xFFFFFFFF, two_words, 16)},
        {"trailing data count differs", label("TEMP") + with_count(16, two_words, 17)},
        {"data record shorter than the label says", label("TEMP") + framed(two_words.substr(0, 8)),
         true},
        {"data record cut short",
         label("TEMP") + with_count(16, two_words.substr(0, 12), 16).substr(0, 16)},
        {"data count cut short", cut_count},
        {"label record cut short", cut_label},
        {"label count 0xFFFFFFFF", with_count(0xFFFFFFFF, std::string(64, 'x'), 0xFFFFFFFF)},
        {"label record shorter than a label", framed(std::string(32, 'x'))},
    };
}

TEST(Hostile, DamagedRecordsFailTheSearch) {
    for (const HostileCase& c : hostile_cases()) {
        // Once as the entry asked for, once passed over on the way to
        // another.
        for (std::int64_t name : {word("TEMP"), word("LNSP")}) {
            fixture::DatasetFile file(unit, c.bytes);
            std::vector<std::int64_t> ibuf(8 + 16);
            // Starts as true, so recget has to clear it for the test to pass.
            bool ok = true;
            recget(-unit, -1, -1, name, -1, ibuf, 16, ok);
            EXPECT_FALSE(ok) << c.what;
            const bool passed_over = name != word("TEMP");
            // Ok is false in both outcomes, and the read status tells them apart. A record with
            // intact framing can be passed over, so the search for LNSP runs on to the end of the
            // file. The other cases stop it with a failure.
            EXPECT_EQ(io::last_read_status(unit), c.framing_intact && passed_over
                                                      ? io::ReadStatus::end_of_file
                                                      : io::ReadStatus::failure)
                << c.what;
        }
    }
}

TEST(Hostile, DamagedRecordsWarnInTheBufferedReader) {
    for (const HostileCase& c : hostile_cases()) {
        // With -8 only the label is asked for, and with 24 the label and up to 16 data words.
        for (std::int64_t imax : {std::int64_t{-8}, std::int64_t{24}}) {
            fixture::DatasetFile file(unit, c.bytes);
            fixture::Report report;
            std::vector<std::int64_t> ibuf(24);
            std::int64_t k = 0, len = 0;
            fbuffin(unit, ibuf, imax, k, len);
            // The short data record goes unnoticed when only the label is read, so the call
            // returns its normal -2.
            if (c.framing_intact && imax < 0) {
                EXPECT_EQ(k, -2) << c.what;
                continue;
            }
            EXPECT_EQ(k, 2) << c.what;
            EXPECT_EQ(report.text(), "WARNING: ERROR OCCURRED DURING READ\n") << c.what;
        }
    }
}

// Labels that do not match are passed over unchecked, whatever they hold.
TEST(Hostile, UncheckedLabelsArePassedOver) {
    constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
    // The first label has density 33, which lblchk rejects, and the second has dimensions whose
    // product overflows. Checking either one would end the program before LNSP is reached.
    fixture::DatasetFile file(
        unit, label_record("GRID", 1, "TEMP", 1, 2, 1, 0, 33) + framed(two_words) +
                  label_record("GRID", 1, "TEMP", 1, max, max, 0, 0) + framed(two_words) +
                  fixture::entry("GRID", 1, "LNSP", 1, 2, 1, 0, 2));
    std::vector<std::int64_t> ibuf(8 + 16);
    bool ok = false;
    recget(-unit, -1, -1, word("LNSP"), -1, ibuf, 16, ok);
    EXPECT_TRUE(ok);
}

// The same label as the first one passed over above, but here the search accepts it. Lblchk then
// prints the label and ends the program, so the call has to run in a child.
TEST(Hostile, InvalidDensityInTheMatchEndsInLblchk) {
    auto r = fixture::in_child_on(
        label_record("GRID", 1, "TEMP", 1, 2, 1, 0, 33) + framed(two_words), [](std::int64_t u) {
            std::vector<std::int64_t> ibuf(8 + 16);
            bool ok = false;
            recget(u, -1, -1, 0, -1, ibuf, 16, ok);
        });
    EXPECT_EQ(r.exit_status, 134);
    EXPECT_EQ(fixture::lines(r.out),
              (std::vector<std::string>{" GRID         1  TEMP     1     2     1     0    33",
                                        fixture::failure_line("LBLCHK", -1)}));
}

// An overflowing dim1 x dim2 never wraps to a length that a buffer holds:
// the capacity check ends the program.
TEST(Hostile, OverflowingDimensionsInTheMatchEndTheProgram) {
    constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
    // Wrapped to 64 bits, the products would be 0, -2, 0 and the minimum itself. None of these
    // exceeds the 16 words of the buffer, so a plain multiplication would let the record through
    // the capacity check.
    const std::int64_t dims[][2] = {
        {std::int64_t{1} << 32, std::int64_t{1} << 32}, {max, 2}, {min, 2}, {min, -1}};
    for (const auto& d : dims) {
        auto r = fixture::in_child_on(
            label_record("GRID", 1, "TEMP", 1, d[0], d[1], 0, 0) + framed(two_words),
            [](std::int64_t u) {
                std::vector<std::int64_t> ibuf(8 + 16);
                bool ok = false;
                recget(u, -1, -1, 0, -1, ibuf, 16, ok);
            });
        EXPECT_EQ(r.exit_status, 134) << d[0] << " x " << d[1];
        auto out = fixture::lines(r.out);
        // Stops here if the output is not two lines, since both are indexed below.
        ASSERT_EQ(out.size(), 2u) << r.out;
        EXPECT_NE(out[0].find("BUFFER IS TOO SMALL    16"), std::string::npos) << out[0];
        EXPECT_EQ(out[1], fixture::failure_line("RECGET", -1));
    }
}

// A FOUR label with no rows (dim2 0) whose rows would be longer than any
// 64-bit count: an empty field, read without stepping to a second row
// (found by fuzzing the field reader; an overflow there before).
TEST(Hostile, FourierRowsBeyondAnyLengthReadAnEmptyField) {
    // A row of dim1 pairs would hold 2 x (2^62 + 4) = 2^63 + 8 values, more than a signed 64-bit
    // count can express.
    const std::int64_t dim1 = (std::int64_t{1} << 62) + 4;
    fixture::DatasetFile file(unit, label_record("FOUR", 2, "PHIS", 0, dim1, 0, 0, 32) +
                                        framed(fixture::payload({0, 0})));
    std::vector<std::int64_t> ibuf(8 + 16);
    std::vector<double> g(4, 7.0);
    bool ok = false;
    getfld2(unit, g, -1, -1, 0, -1, ibuf, 16, ok);
    EXPECT_TRUE(ok);
    // The field has no values, so success must leave the caller's array as it was.
    EXPECT_EQ(g, std::vector<double>(4, 7.0));
}

// The buffered reader treats a record that is too long differently from recget: it warns, fills
// the buffer as far as it goes and returns to the caller.
TEST(Hostile, OverflowingDimensionsTruncateInTheBufferedReader) {
    fixture::DatasetFile file(unit, label_record("GRID", 1, "TEMP", 1, std::int64_t{1} << 32,
                                                 std::int64_t{1} << 32, 0, 0) +
                                        framed(two_words));
    fixture::Report report;
    // Room for the eight label words and two data words, which is exactly what the file holds.
    // Both data words are therefore delivered although the label claims far more.
    std::vector<std::int64_t> ibuf(10);
    std::int64_t k = 0, len = 0;
    fbuffin(unit, ibuf, 10, k, len);
    EXPECT_EQ(k, 1);
    EXPECT_EQ(len, 10);
    EXPECT_EQ(std::vector<std::int64_t>(ibuf.begin() + 8, ibuf.end()),
              (std::vector<std::int64_t>{1, 2}));
    // The size required does not fit its ten-character column and is printed as asterisks. A
    // wrapped product would show up here as an ordinary small number.
    EXPECT_EQ(report.text(),
              "WARNING: SPECIFIED SIZE OF BUFFER ARRAY TOO SMALL\n"
              "         SIZE SPECIFIED:        10, SIZE REQUIRED:**********\n");
}

}  // namespace
