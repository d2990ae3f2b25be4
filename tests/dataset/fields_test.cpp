// Whole fields through putfld2 and getfld2: payloads by density and kind,
// the density limit and its messages, the SPEC and FOUR zeroing, and the
// capacity failures.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "dataset/dataset.h"
#include "dataset/label.h"
#include "io/unit.h"
#include "packing/packing.h"
#include "support/test_support.h"

using toolkit::getfld2;
using toolkit::lblchk;
using toolkit::nc4to8;
using toolkit::putfld2;
using toolkit::set_label;
namespace label_word = toolkit::label_word;

namespace {

constexpr std::int64_t unit = 21;

// The eight label words stand in front of room for 4096 data words, the capacity that round_trip
// passes to putfld2. A smaller buffer here would need a smaller capacity there.
std::vector<std::int64_t> label(std::string_view kind, std::int64_t dim1, std::int64_t dim2,
                                std::int64_t npack, std::int64_t aux = 0) {
    std::vector<std::int64_t> ibuf(8 + 4096, 0);
    set_label(ibuf, kind, 7, "FLD ", 500, dim1, dim2, aux, npack);
    return ibuf;
}

// Gives 250.0, 250.369, 250.736 and so on, rising up to index 185 and falling after it. For the
// sizes used here, at most 400, the values stay between 238 and 285, so a 0.0 read back comes from
// clearing and not from the input.
std::vector<double> ramp(std::size_t n) {
    std::vector<double> g(n);
    for (std::size_t i = 0; i < n; ++i)
        g[i] = 250.0 + 0.37 * static_cast<double>(i) - 1e-3 * static_cast<double>(i * i);
    return g;
}

// Keeps the caller's side and the file's side apart, because putfld2 may write another density
// than the caller's label names, and may change g in place.
struct Written {
    std::vector<std::int64_t> caller_label;  // ibuf words 1-8 after putfld2
    std::vector<double> after_put;           // g after putfld2
    std::vector<std::int64_t> file_label;    // the label as read back
    std::vector<std::int64_t> data;          // the data record as read back
    std::vector<double> read_back;           // getfld2's values
};

// Writes g under ibuf's label to a fresh file and reads it back.
Written round_trip(const support::TempDir& dir, std::vector<std::int64_t> ibuf,
                   std::vector<double> g) {
    const auto file = (dir / "fld.d").string();
    EXPECT_EQ(io::connect(unit, file, io::Form::dataset, io::Position::start), 0);
    putfld2(unit, g, ibuf, 4096);
    // The file is closed before it is read, so the values checked come through a new connection at
    // its start and not from the one that wrote them.
    EXPECT_TRUE(io::disconnect(unit));
    Written w;
    w.caller_label.assign(ibuf.begin(), ibuf.begin() + 8);
    w.after_put = g;
    EXPECT_EQ(io::connect(unit, file, io::Form::dataset, io::Position::start), 0);
    std::vector<std::int64_t> in(8 + 4096 * 2, 0);
    // A value that getfld2 failed to set would keep -12345.0 and fail the comparisons. The eight
    // spare values are cut off again below.
    std::vector<double> back(g.size() + 8, -12345.0);
    bool ok = false;
    getfld2(unit, back, -1, -1, -1, -1, in, 4096 * 2, ok);
    EXPECT_TRUE(ok);
    std::int64_t len = 0, nwds = 0, npack = 0;
    lblchk(len, nwds, npack, in);
    w.file_label.assign(in.begin(), in.begin() + 8);
    // len counts the label too, so the data record runs from word 8 up to len: 37 values at
    // density 2 give len 29, which is 8 label words and 21 data words.
    w.data.assign(in.begin() + 8, in.begin() + len);
    back.resize(g.size());
    w.read_back = back;
    io::disconnect(unit);
    return w;
}

class Fields : public ::testing::Test {
protected:
    void SetUp() override { nc4to8("    "); }
    support::TempDir dir;
};

TEST_F(Fields, DensitiesZeroAndOneGiveTheFieldBackBitForBit) {
    // Values that rounding or a detour through single precision would spoil: a negative zero, a
    // subnormal number and one far beyond the single range.
    std::vector<double> g = {1.5, -0.0, 1e-310, -2.25e300, 7.0, 0.1};
    for (std::int64_t d : {0, 1, -1}) {
        Written w = round_trip(dir, label("GRID", 3, 2, d), g);
        EXPECT_EQ(w.file_label[label_word::npack], d) << "density " << d;
        EXPECT_EQ(w.caller_label[label_word::npack], d);
        for (std::size_t i = 0; i < g.size(); ++i) {
            // Compared as bit patterns, since -0.0 == 0.0 holds and would hide a lost sign. The
            // caller's array keeps its negative zero even at densities 1 and -1, where the file
            // does not.
            EXPECT_EQ(std::bit_cast<std::int64_t>(w.after_put[i]),
                      std::bit_cast<std::int64_t>(g[i]));
            // The IEEE payload never holds negative zero.
            double expect = (d != 0 && g[i] == 0.0) ? 0.0 : g[i];
            EXPECT_EQ(std::bit_cast<std::int64_t>(w.read_back[i]),
                      std::bit_cast<std::int64_t>(expect))
                << "density " << d << " value " << i;
        }
    }
}

TEST_F(Fields, QuantisedFieldsReadBackAsPutfld2LeftThem) {
    for (std::int64_t d : {2, 3, 4, -2}) {
        std::vector<double> g = ramp(37);
        Written w = round_trip(dir, label("GRID", 37, 1, d), g);
        // A negative quantised density reaches the file as its absolute value, -2 as 2, whereas -1
        // in the test above is stored unchanged.
        EXPECT_EQ(w.file_label[label_word::npack], d < 0 ? -d : d);
        EXPECT_EQ(w.caller_label[label_word::npack], d);
        // Two leading words, then the packed values: 37 at four per word take 10 words, at two per
        // word 19. Density 3 takes as much room as density 2, which is what the advisory tested
        // below tells the user.
        EXPECT_EQ(w.data.size(), 2u + (d == 4 ? 10u : 19u));
        // Exact equality is right here although packing loses digits: putfld2 leaves the quantised
        // values in g, and the reader must arrive at the same ones.
        for (std::size_t i = 0; i < g.size(); ++i)
            EXPECT_EQ(w.read_back[i], w.after_put[i]) << "density " << d << " value " << i;
        EXPECT_NE(w.after_put, g);  // the values were quantised
    }
}

TEST_F(Fields, DensityAboveFourIsWrittenAtFourKeepingTheCallersLabel) {
    for (std::int64_t d : {6, -7, 32}) {
        Written w = round_trip(dir, label("GRID", 9, 1, d), ramp(9));
        EXPECT_EQ(w.file_label[label_word::npack], 4) << d;
        EXPECT_EQ(w.caller_label[label_word::npack], d);
        // Nine values at four per word round up to 3 words, behind the two leading ones. The sign
        // makes no difference: -7 is also written at 4.
        EXPECT_EQ(w.data.size(), 2u + 3u);
    }
}

TEST_F(Fields, DensityMessagesArePrintedOncePerProcess) {
    auto r = support::run_in_child(
        [&] {
            auto path = (dir / "m.d").string();
            io::connect(unit, path, io::Form::dataset, io::Position::start);
            // Five writes, two messages: 6 brings the warning and 8 must not repeat it; the first
            // 3 brings the advisory, and neither the second 3 nor -3 may repeat it.
            for (std::int64_t d : {6, 3, 8, 3, -3}) {
                std::vector<double> g = ramp(4);
                auto ibuf = label("GRID", 4, 1, d);
                putfld2(unit, g, ibuf, 4096);
            }
            io::close_all(nullptr);
        },
        dir.path());
    const std::string blanks21(21, ' ');
    EXPECT_EQ(
        r.out,
        "\n0 RECPK2 - WARNING: A MAXIMUM PACKING DENSITY OF 4 IS ENFORCED ON ALL WRITTEN RECORDS.\n\n"
        "\n0 RECPK2 - ADVISORY: A PACKING DENSITY OF 3 IS DETECTED. RECOMMEND THE USE OF A\n" +
            blanks21 + "PACKING DENSITY OF 2 INSTEAD; (BETTER ACCURACY FOR THE SAME\n" + blanks21 +
            "DATA STORAGE SPACE).\n\n");
    EXPECT_EQ(r.exit_status, 0);
}

TEST_F(Fields, SpecKeepsItsFirstValueAndClearsTheFirstPairs) {
    struct Case {
        std::int64_t aux;
        std::int64_t cleared;
    };
    // The leading digits of aux tell how many pairs are affected: 32 for 32322, 106 for 1063122.
    // Zero clears nothing, and the last case stops at the 200 pairs that the field has.
    for (Case c : {Case{32322, 32}, Case{1063122, 106}, Case{0, 0}, Case{999999999, 200}}) {
        const std::size_t n = 400;  // 200 value pairs
        std::vector<double> g = ramp(n);
        // One third has no short binary form, so getting it back exactly shows that the first
        // value bypasses the quantising; it travels as a plain double in the third data word.
        g[0] = 1.0 / 3.0;
        Written w = round_trip(dir, label("SPEC", 200, 1, 2, c.aux), g);
        ASSERT_EQ(w.data.size(), 3u + 200u);  // 399 values two per word
        EXPECT_EQ(std::bit_cast<double>(w.data[2]), 1.0 / 3.0);
        EXPECT_EQ(w.read_back[0], 1.0 / 3.0);
        EXPECT_EQ(w.after_put[0], 1.0 / 3.0);
        for (std::size_t i = 1; i < n; ++i) {
            // Only the second value of a pair is cleared, which has an odd index. With 32 pairs
            // these are indices 1, 3 and so on up to 63, while 65 keeps its value.
            bool zeroed = i % 2 == 1 && static_cast<std::int64_t>(i) < 2 * c.cleared;
            if (zeroed)
                EXPECT_EQ(w.read_back[i], 0.0) << "aux " << c.aux << " value " << i + 1;
            else
                EXPECT_EQ(w.read_back[i], w.after_put[i]) << "aux " << c.aux << " value " << i + 1;
        }
    }
}

// Each of the two rows holds three pairs, six values, so the rows start at indices 0 and 6 and the
// cleared values are at 1 and 7.
TEST_F(Fields, FourClearsTheSecondValueOfEachRowsFirstPair) {
    std::vector<double> g = ramp(12);
    Written w = round_trip(dir, label("FOUR", 3, 2, 4), g);
    for (std::size_t i = 0; i < 12; ++i) {
        if (i == 1 || i == 7)
            EXPECT_EQ(w.read_back[i], 0.0) << i;
        else
            EXPECT_EQ(w.read_back[i], w.after_put[i]) << i;
    }
}

TEST_F(Fields, TextRecordsComeBackWordForWord) {
    std::vector<double> text(10);
    const char words[] =
        "SURFACE GEOPOTENTIAL OF THE MODEL OROGRAPHY, SMOOTHED TWICE   T63 GRID 128 BY 64 ";
    // The doubles merely carry characters, eight to a word, which is why the checks compare bits
    // and not numbers.
    for (std::size_t i = 0; i < 10; ++i) std::memcpy(&text[i], words + 8 * i, 8);
    for (std::string_view kind : {"LABL", "CHAR"})
        for (std::int64_t d : {0, 1}) {
            // Both kinds bring back ten words, CHAR as 5 by 2 but LABL as 1 by 2, so the length of
            // a LABL record is not the product of its dimensions.
            Written w = round_trip(dir, label(kind, kind == "LABL" ? 1 : 5, 2, d), text);
            for (std::size_t i = 0; i < 10; ++i)
                EXPECT_EQ(std::bit_cast<std::int64_t>(w.read_back[i]),
                          std::bit_cast<std::int64_t>(text[i]))
                    << kind << " density " << d;
        }
}

// Quantising would destroy the characters, so the file gets density 1 while the caller's label
// still says 2. The text fills five words and the sixth stays zero.
TEST_F(Fields, CharAtAQuantisedDensityIsWrittenAsRawWords) {
    std::vector<double> text(6);
    const char words[] = "NOTHING OF THE TEXT MAY BE LOST HERE    ";
    for (std::size_t i = 0; i < 5; ++i) std::memcpy(&text[i], words + 8 * i, 8);
    Written w = round_trip(dir, label("CHAR", 3, 2, 2), text);
    EXPECT_EQ(w.file_label[label_word::npack], 1);
    EXPECT_EQ(w.caller_label[label_word::npack], 2);
    // Six words for 3 by 2 values, with no leading words; packed at density 2 the record would
    // have had 2 + 3 = 5.
    ASSERT_EQ(w.data.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(std::bit_cast<std::int64_t>(w.read_back[i]),
                  std::bit_cast<std::int64_t>(text[i]));
}

TEST_F(Fields, ARecordTooLargeForTheBufferIsNeverWritten) {
    auto r = support::run_in_child(
        [&] {
            io::connect(unit, (dir / "big.d").string(), io::Form::dataset, io::Position::start);
            std::vector<double> g(100, 1.0);
            auto ibuf = label("GRID", 10, 10, 1);
            // The record needs 100 data words at density 1 and the capacity is one short of that.
            // RECPK2 then ends the process through xit with a negative code, hence the child
            // process and status 134.
            putfld2(unit, g, ibuf, 99);
        },
        dir.path());
    EXPECT_EQ(r.exit_status, 134);
    EXPECT_NE(r.out.find(" GRID         7  FLD        500      10      10       0       1\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("  END  RECPK2  "), std::string::npos);
    EXPECT_EQ(support::read_file(dir / "big.d"), "");
}

TEST_F(Fields, ARecordWithMoreValuesThanTheFieldHoldsEndsTheRun) {
    // A density-4 record of 40 values needs only 12 data words, so it fits
    // the buffer; the field to receive it has room for 30.
    const auto file = (dir / "f.d").string();
    io::connect(unit, file, io::Form::dataset, io::Position::start);
    std::vector<double> g = ramp(40);
    auto ibuf = label("GRID", 8, 5, 4);
    putfld2(unit, g, ibuf, 4096);
    io::disconnect(unit);
    auto r = support::run_in_child(
        [&] {
            io::connect(unit, file, io::Form::dataset, io::Position::start);
            std::vector<double> small(30, 0.0);
            // Exactly the 8 label words and 12 data words of the record, so that the read itself
            // succeeds and the run ends in RECUP2, over the 30-value field, and not in RECGET over
            // the buffer.
            std::vector<std::int64_t> in(8 + 12, 0);
            bool ok = false;
            getfld2(unit, small, -1, -1, -1, -1, in, 12, ok);
        },
        dir.path());
    EXPECT_EQ(r.exit_status, 134);
    EXPECT_NE(r.out.find(" GRID         7  FLD        500       8       5       0       4\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("  END  RECUP2  "), std::string::npos);
}

}  // namespace
