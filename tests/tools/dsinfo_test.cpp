// dsinfo on dataset files made byte by byte: the exact listing of a small
// file of every family of kinds, and files cut short or damaged, each
// reported at the entry where it goes wrong with exit status 1, never by
// the end of the run through xit.
#include <gtest/gtest.h>

#include <bit>
#include <limits>
#include <string>

#include "support/test_support.h"
#include "tools/companions.h"

namespace {

using support::framed;
using support::label_record;

std::string ieee_words(std::initializer_list<double> values) {
    std::string p;
    for (double v : values) support::put_u64(p, std::bit_cast<std::uint64_t>(v));
    return p;
}

std::string text_words(std::string_view text) {
    return std::string(text);  // characters in reading order, 8 to a word
}

// Five entries, 592 bytes:
//   1 at   0: GRID TEMP, 4 x 2 IEEE values 1 .. 8
//   2 at 144: LABL, 80 characters of text
//   3 at 304: CHAR, 3 words, one byte that does not print
//   4 at 408: GRID RAW, density 0, 2.5, NaN and -1.5
//   5 at 512: GRID with no values and an empty data record
std::string sample_file() {
    std::string f;
    f += label_record("GRID", 6, "TEMP", 995, 4, 2, 0, 1);
    f += framed(ieee_words({1, 2, 3, 4, 5, 6, 7, 8}));
    std::string note = "SAMPLE INPUTS OF THE SEA-LEVEL PRESSURE JOB";
    note.resize(80, ' ');
    f += label_record("LABL", 0, "INFO", 0, 10, 1, 0, 1);
    f += framed(text_words(note));
    f += label_record("CHAR", 0, "NOTE", 0, 3, 1, 0, 0);
    f += framed(text_words(std::string("GRID 128 X 64\x01 T42 LEVEL", 24)));
    f += label_record("GRID", 12, "RAW", 1, 3, 1, 7, 0);
    f += framed(ieee_words({2.5, std::numeric_limits<double>::quiet_NaN(), -1.5}));
    f += label_record("GRID", 18, "ZERO", 1, 0, 5, 0, 1);
    f += framed("");
    return f;
}

// The listing of each entry of the sample file: its label as prtlab prints
// it, then its number, offset and values.
const std::vector<std::string> entry_listings = {
    " GRID         6  TEMP       995       4       2       0       1\n"
    "   ENTRY     1 AT BYTE           0   MIN  0.100000E+01   MAX  0.800000E+01   MEAN  0.450000E+01\n",
    " LABL         0  INFO         0      10       1       0       1\n"
    "   ENTRY     2 AT BYTE         144   TEXT OF 80 CHARACTERS\n"
    "   \"SAMPLE INPUTS OF THE SEA-LEVEL PRESSURE JOB                                     \"\n",
    " CHAR         0  NOTE         0       3       1       0       0\n"
    "   ENTRY     3 AT BYTE         304   TEXT OF 24 CHARACTERS\n"
    "   \"GRID 128 X 64. T42 LEVEL\"\n",
    " GRID        12  RAW          1       3       1       7       0\n"
    "   ENTRY     4 AT BYTE         408   MIN -0.150000E+01   MAX  0.250000E+01   MEAN  0.500000E+00"
    "   NAN        1\n",
    " GRID        18  ZERO         1       0       5       0       1\n"
    "   ENTRY     5 AT BYTE         512   NO VALUES\n",
};

// The listing of data.d up to its first n entries.
std::string listing_of(std::size_t n) {
    std::string text = " DATASET data.d\n";
    for (std::size_t k = 0; k < n; ++k) text += entry_listings[k];
    return text;
}

TEST(Dsinfo, ListsAKnownFileExactly) {
    support::TempDir dir;
    support::write_file(dir / "data.d", sample_file());
    const support::RunResult r = companions::dsinfo(dir, {"data.d"});
    EXPECT_EQ(r.out, listing_of(5) + "      5 ENTRIES,         592 BYTES\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_status, 0);
}

TEST(Dsinfo, ListsARecordLargerThanTheProgramsBuffer) {
    // 200 x 100 values at density 1: more than kelmar's default capacity of
    // 18528, which an inspector must still decode rather than end with
    // RECGET -1.
    support::TempDir dir;
    std::string values;
    for (int i = 0; i < 20000; ++i) support::put_u64(values, std::bit_cast<std::uint64_t>(i * 0.5));
    support::write_file(dir / "big.d",
                        label_record("GRID", 1, "BIG", 1, 200, 100, 0, 1) + framed(values));
    const support::RunResult r = companions::dsinfo(dir, {"big.d"});
    EXPECT_NE(
        r.out.find("   ENTRY     1 AT BYTE           0   MIN  0.000000E+00   MAX  0.999950E+04"),
        std::string::npos)
        << r.out;
    EXPECT_EQ(r.exit_status, 0);
}

TEST(Dsinfo, ListsARecordBeyondItsOwnLimitByItsLabel) {
    // 2^24 + 1 raw words, as a sparse file: framed as the label says, but
    // more than the inspector decodes.
    support::TempDir dir;
    const std::int64_t words = (std::int64_t{1} << 24) + 1;
    std::string head = label_record("GRID", 1, "HUGE", 1, words, 1, 0, 0);
    support::put_u32(head, static_cast<std::uint32_t>(8 * words));
    support::write_file(dir / "huge.d", head);
    std::filesystem::resize_file(dir / "huge.d", head.size() + 8 * words);
    std::string tail;
    support::put_u32(tail, static_cast<std::uint32_t>(8 * words));
    std::FILE* f = std::fopen((dir / "huge.d").c_str(), "ab");
    ASSERT_NE(f, nullptr);
    std::fwrite(tail.data(), 1, tail.size(), f);
    std::fclose(f);
    const support::RunResult r = companions::dsinfo(dir, {"huge.d"});
    EXPECT_NE(r.out.find("   ENTRY     1 AT BYTE           0   NOT DECODED:    16777217 DATA WORDS,"
                         "    16777217 VALUES\n      1 ENTRY,   134217816 BYTES\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.exit_status, 0);
}

// A damaged file: what is listed before the break, then the break line.
struct Damage {
    const char* what;
    std::string bytes;
    std::int64_t entries_before;  // whole entries listed first
    std::string label_line;       // the broken entry's label, when it was read
    std::string error;            // the break line
};

void PrintTo(const Damage& d, std::ostream* os) { *os << d.what; }

std::string error_line(std::int64_t entry, std::int64_t offset, const std::string& reason) {
    std::string e = std::to_string(entry), o = std::to_string(offset);
    return "0*** ERROR *** DSINFO: ENTRY" + std::string(6 - e.size(), ' ') + e + " AT BYTE" +
           std::string(12 - o.size(), ' ') + o + ": " + reason + "\n";
}

std::string cut(std::size_t n) { return sample_file().substr(0, n); }

// The sample file with bytes [at, at + replacement.size()) replaced.
std::string patched(std::size_t at, const std::string& replacement) {
    std::string f = sample_file();
    return f.replace(at, replacement.size(), replacement);
}

std::string u64(std::uint64_t v) {
    std::string s;
    support::put_u64(s, v);
    return s;
}

std::string u32(std::uint32_t v) {
    std::string s;
    support::put_u32(s, v);
    return s;
}

const std::string temp_label = " GRID         6  TEMP       995       4       2       0       1\n";
const std::string labl_label = " LABL         0  INFO         0      10       1       0       1\n";
const std::string zero_label = " GRID        18  ZERO         1       0       5       0       1\n";

// Byte offsets of the sample file: entry k's label record starts at
// starts[k - 1]; a label's words begin 4 bytes in, word w at 4 + 8 (w - 1).
constexpr std::size_t starts[] = {0, 144, 304, 408, 512, 592};
std::size_t label_word(int entry, int word) { return starts[entry - 1] + 4 + 8 * (word - 1); }

std::vector<Damage> damages() {
    std::string longer_data = sample_file();
    // Entry 1's data record holds 9 words where its label asks for 8.
    longer_data.replace(72, 72, framed(ieee_words({1, 2, 3, 4, 5, 6, 7, 8, 9})));
    std::string short_label = sample_file().substr(0, 144) +
                              framed(label_record("LABL", 0, "INFO", 0, 10, 1, 0, 1).substr(4, 56));
    std::string longer_label = sample_file();
    longer_label.replace(
        144, 72, framed(label_record("LABL", 0, "INFO", 0, 10, 1, 0, 1).substr(4, 64) + u64(0)));
    return {
        {"cut inside the first data record", cut(143), 0, temp_label,
         error_line(1, 0, "THE DATA RECORD IS CUT SHORT: THE FILE ENDS AT BYTE 143")},
        {"cut inside the second label record", cut(174), 1, "",
         error_line(2, 144, "THE FILE ENDS AT BYTE 174, BEFORE A WHOLE LABEL RECORD")},
        {"cut inside a label's leading count", cut(146), 1, "",
         error_line(2, 144, "THE FILE ENDS AT BYTE 146, BEFORE A WHOLE LABEL RECORD")},
        {"cut after the second label record", cut(216), 1, labl_label,
         error_line(2, 144, "THE FILE ENDS AFTER THE LABEL RECORD: NO DATA RECORD")},
        {"cut inside the last, empty data record", cut(590), 4, zero_label,
         error_line(5, 512, "THE DATA RECORD IS CUT SHORT: THE FILE ENDS AT BYTE 590")},
        {"three stray bytes after the last entry", sample_file() + "abc", 5, "",
         error_line(6, 592, "THE FILE ENDS AT BYTE 595, BEFORE A WHOLE LABEL RECORD")},
        {"packing density 33", patched(label_word(3, 8), u64(33)), 2,
         " CHAR         0  NOTE         0       3       1       0      33\n",
         error_line(3, 304, "PACKING DENSITY 33 IS BEYOND 32")},
        {"the most negative packing density",
         patched(label_word(3, 8), u64(std::uint64_t{1} << 63)), 2,
         " CHAR         0  NOTE         0       3       1       0********\n",
         error_line(3, 304, "PACKING DENSITY -9223372036854775808 IS BEYOND 32")},
        {"dimensions whose product overflows",
         patched(label_word(1, 5), u64(std::uint64_t{1} << 62)), 0,
         " GRID         6  TEMP       995********       2       0       1\n",
         error_line(1, 0,
                    "THE LABEL ASKS FOR A DATA RECORD OF 4611686018427387896 WORDS, MORE THAN A "
                    "RECORD CAN HOLD")},
        {"a data record longer than its label says", longer_data, 0, temp_label,
         error_line(1, 0, "THE DATA RECORD HOLDS 72 BYTES, THE LABEL ASKS FOR 64")},
        {"a label record of 9 words", longer_label, 1, "",
         error_line(2, 144, "THE LABEL RECORD HOLDS 72 BYTES, NOT 64")},
        {"a label record of 7 words", patched(144, u32(56)), 1, "",
         error_line(2, 144, "THE LABEL RECORD IS DAMAGED: NOT A RECORD OF 64 BYTES")},
        {"trailing count of a data record differs", patched(300, u32(81)), 1, labl_label,
         error_line(2, 144, "THE DATA RECORD IS DAMAGED: ITS BYTE COUNTS DO NOT FRAME IT")},
        {"a data record's count beyond the file", patched(216, u32(0xFFFFFFF8)), 1, labl_label,
         error_line(2, 144, "THE DATA RECORD IS DAMAGED: ITS BYTE COUNTS DO NOT FRAME IT")},
        {"a label record of 7 words, framed as such", short_label, 1, "",
         error_line(2, 144, "THE LABEL RECORD HOLDS 56 BYTES, NOT 64")},
    };
}

class DsinfoDamage : public ::testing::TestWithParam<Damage> {};

TEST_P(DsinfoDamage, ReportsTheEntryAndItsOffsetAfterWhatCouldBeRead) {
    const Damage& d = GetParam();
    support::TempDir dir;
    support::write_file(dir / "data.d", d.bytes);
    const support::RunResult r = companions::dsinfo(dir, {"data.d"});
    // The whole entries before the break are listed as in the whole file.
    EXPECT_EQ(r.out, listing_of(static_cast<std::size_t>(d.entries_before)) + d.label_line)
        << d.what;
    EXPECT_EQ(r.exit_status, 1) << d.what;
    EXPECT_EQ(r.signal, 0) << d.what;
    // The damage is reported on standard error.
    EXPECT_EQ(r.err, d.error) << d.what;
}

INSTANTIATE_TEST_SUITE_P(Files, DsinfoDamage, ::testing::ValuesIn(damages()),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(Dsinfo, AnEmptyFileHasNoEntries) {
    support::TempDir dir;
    support::write_file(dir / "empty.d", "");
    const support::RunResult r = companions::dsinfo(dir, {"empty.d"});
    EXPECT_EQ(r.out, " DATASET empty.d\n      0 ENTRIES,           0 BYTES\n");
    EXPECT_EQ(r.exit_status, 0);
}

TEST(Dsinfo, ListsEveryFileAndFailsWhenOneCannotBeRead) {
    support::TempDir dir;
    support::write_file(dir / "a.d", cut(144));
    std::filesystem::create_directory(dir / "sub");
    const support::RunResult r = companions::dsinfo(dir, {"a.d", "missing.d", "sub", "a.d"});
    const std::string one =
        " DATASET a.d\n" + entry_listings[0] + "      1 ENTRY,         144 BYTES\n";
    EXPECT_EQ(r.out, one + one);
    EXPECT_NE(r.err.find("dsinfo: cannot read missing.d: No such file or directory\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("dsinfo: cannot read sub: not a regular file\n"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.exit_status, 1);
}

TEST(Dsinfo, CommandLine) {
    support::TempDir dir;
    support::RunResult r = companions::dsinfo(dir, {});
    EXPECT_EQ(r.err, "dsinfo: no dataset file named; dsinfo --help tells the usage\n");
    EXPECT_EQ(r.exit_status, 2);
    r = companions::dsinfo(dir, {"--list"});
    EXPECT_EQ(r.err, "dsinfo: unknown option \"--list\"; dsinfo --help tells the usage\n");
    EXPECT_EQ(r.exit_status, 2);
    r = companions::dsinfo(dir, {"--help"});
    EXPECT_EQ(r.out.rfind("usage: dsinfo FILE...\n", 0), 0u) << r.out;
    EXPECT_EQ(r.exit_status, 0);
}

}  // namespace
