/*
 * Checks pavodl, which scales a field of doubles to integers across its range and packs them, or
 * restores a field from packed words, as its last argument says. Packing also overwrites the field
 * with the values a later unpacking gives, and many checks rest on that. Fixed cases pin single
 * rules such as constant fields and the snap to xmax, and a random test compares bit patterns with
 * plain reference loops. Those loops call the library's own sbytesb and gbytesb, so they judge the
 * scaling and not the bit layout. Tests in this process set machtyp through MachineAs before
 * calling.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>
#include <vector>

#include "packing/packing.h"
#include "support/test_support.h"
#include "tests/packing/packing_fixtures.h"

using toolkit::gbytesb;
using toolkit::machtyp;
using toolkit::pavodl;
using toolkit::sbytesb;

using packing_test::MachineAs;
using packing_test::word;

namespace {

// Marks packed words that must stay unwritten; pack_field puts one behind the record.
constexpr std::int64_t untouched = 0x5A5A5A5A5A5A5A5A;
// Direction argument of pavodl: packing sets xmin, xmax and the words from the field, unpacking
// takes them and sets the field.
constexpr int pack = 1, unpack = -1;

// A value never spans the two 32-bit halves, so 21-bit values go two to a word, just as 32-bit
// ones do.
std::int64_t npack64_of(std::int64_t nbits) { return 2 * (32 / nbits); }
// Rounds up to whole words: 481 values of 16 bits, four to a word, take (481 + 3) / 4 = 121.
std::size_t words_for(std::size_t n, std::int64_t nbits) {
    const auto per = static_cast<std::size_t>(npack64_of(nbits));
    return (n + per - 1) / per;
}
// Comparing bit patterns tells 0.0 from -0.0, which == takes as equal.
std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

// The codec as plain loops over the whole field, one step after another.
struct Reference {
    // After reference_pack this is the field as it reads back, not the input.
    std::vector<double> x;
    std::vector<std::int64_t> words;
    double xmin, xmax;
};

// Makes both ends the one nearer to zero. From -2.0e-39 and 1.0e-39 the signs differ and xmax has
// the smaller magnitude, so xmin becomes 1.0e-39. Copying one end into the other also gives both
// the same sign of zero.
void reference_constant(double& xmin, double& xmax) {
    if (xmax >= 0 && xmin >= 0)
        xmax = xmin;
    else if (xmax <= 0 && xmin <= 0)
        xmin = xmax;
    else if (std::fabs(xmax) >= std::fabs(xmin))
        xmax = xmin;
    else
        xmin = xmax;
}

void reference_restore(std::vector<double>& x, const std::vector<std::int64_t>& ix, double xmin,
                       double xmax, double biggest) {
    const double range = xmax - xmin;
    // Half a quantum. A restored value closer than this to xmax becomes xmax, which removes the
    // rounding error of the top integer; the integer below it lies a whole quantum away and is
    // kept.
    const double test = (range / biggest) * 0.5;
    const double xscali = range / biggest;
    for (std::size_t i = 0; i < x.size(); ++i) {
        x[i] = static_cast<double>(ix[i]) * xscali + xmin;
        if (std::fabs(x[i] - xmax) < test) x[i] = xmax;
    }
}

Reference reference_pack(std::vector<double> x, std::int64_t nbits) {
    // The largest integer of the width: 65535 at 16 bits. Width 32 uses 31 bits, hence 2147483647.
    const double biggest =
        static_cast<double>((std::int64_t{1} << std::min<std::int64_t>(nbits, 31)) - 1);
    Reference r{x, std::vector<std::int64_t>(words_for(x.size(), nbits)), 1.0e38, -1.0e38};
    // The strict comparisons matter twice. A NaN fails both and leaves the range alone, and of
    // several equal values the first one stays, which decides whether an end at zero is 0.0 or
    // -0.0.
    for (double v : x) {
        if (v < r.xmin) r.xmin = v;
        if (v > r.xmax) r.xmax = v;
    }
    const double range = r.xmax - r.xmin;
    std::vector<std::int64_t> ix(x.size(), 0);
    // This has to come before the division by range, which is zero when the values are equal.
    if (std::fabs(range) <= 1.0e-38) {
        reference_constant(r.xmin, r.xmax);
        sbytesb(r.words, ix, nbits, static_cast<std::int64_t>(x.size()));
        for (double& v : r.x) v = r.xmin;
        return r;
    }
    const double xscal = biggest / range;
    // The offset from xmin is not negative for values inside the range, so adding 0.5 and cutting
    // the fraction rounds to nearest. For 2.5 in the range 1 to 4 at 16 bits, 1.5 * 21845 + 0.5 =
    // 32768.
    for (std::size_t i = 0; i < x.size(); ++i)
        ix[i] = static_cast<std::int64_t>((x[i] - r.xmin) * xscal + 0.5);
    sbytesb(r.words, ix, nbits, static_cast<std::int64_t>(x.size()));
    reference_restore(r.x, ix, r.xmin, r.xmax, biggest);
    return r;
}

// xmin and xmax are changed for a constant range alone, where both take the constant; the integers
// are then ignored.
std::vector<double> reference_unpack(const std::vector<std::int64_t>& words, std::size_t n,
                                     std::int64_t nbits, double& xmin, double& xmax) {
    const double biggest =
        static_cast<double>((std::int64_t{1} << std::min<std::int64_t>(nbits, 31)) - 1);
    std::vector<std::int64_t> ix(n);
    gbytesb(words, ix, nbits, static_cast<std::int64_t>(n));
    std::vector<double> x(n);
    if (std::fabs(xmax - xmin) <= 1.0e-38) {
        reference_constant(xmin, xmax);
        for (double& v : x) v = xmin;
        return x;
    }
    reference_restore(x, ix, xmin, xmax, biggest);
    return x;
}

// What one packing call leaves behind: x is the field as rewritten by pavodl, not the values
// handed in.
struct Packed {
    std::vector<double> x;
    std::vector<std::int64_t> words;  // with one spare word, left untouched
    double xmin = 0, xmax = 0;
};

// Takes the field by value because pavodl overwrites it; a caller that needs the original for
// comparison keeps its own.
Packed pack_field(std::vector<double> x, std::int64_t nbits) {
    Packed p{std::move(x), {}, 0, 0};
    p.words.assign(words_for(p.x.size(), nbits) + 1, untouched);
    pavodl(p.x, p.words, static_cast<std::int64_t>(p.x.size()), nbits, p.xmin, p.xmax, pack);
    return p;
}

// The five-value example at density 4: the header values, the packed
// words of the record and the field as it reads back.
TEST(Pavodl, FiveValueExampleAtDensityFour) {
    MachineAs host(1, 1);
    // The range 3 gives a scale of 65535 / 3 = 21845, so the integers are 0, 32768, 65535, 43690
    // and 16384, in hexadecimal 0000, 8000, FFFF, AAAA and 4000.
    Packed p = pack_field({1.0, 2.5, 4.0, 3.0, 1.75}, 16);
    EXPECT_EQ(p.xmin, 1.0);
    EXPECT_EQ(p.xmax, 4.0);
    EXPECT_EQ(p.words[0], word("00 00 80 00 | FF FF AA AA"));
    EXPECT_EQ(p.words[1], word("40 00 00 00 | 00 00 00 00"));
    EXPECT_EQ(p.words[2], untouched);
    // 2.5 comes back as 32768 * 3 / 65535 + 1, slightly too high because its exact place, 32767.5,
    // was rounded up; 3.0 falls on a grid point and returns unchanged.
    const std::vector<double> read_back{1.0, 2.500022888532845, 4.0, 3.0, 1.7500114442664225};
    EXPECT_EQ(p.x, read_back);

    std::vector<double> x(5, 0.0);
    double xmin = 1.0, xmax = 4.0;
    pavodl(x, p.words, 5, 16, xmin, xmax, unpack);
    EXPECT_EQ(x, read_back);
}

TEST(Pavodl, FiveValueExampleAtDensityTwo) {
    MachineAs host(1, 1);
    // The scale now rests on 2147483647, so 2.5 gives 1073741823.5 + 0.5 = 1073741824.
    Packed p = pack_field({1.0, 2.5, 4.0, 3.0, 1.75}, 32);
    std::vector<std::int64_t> integers(5);
    gbytesb(p.words, integers, 32, 5);
    EXPECT_EQ(integers,
              (std::vector<std::int64_t>{0, 1073741824, 2147483647, 1431655765, 536870912}));
}

struct ConstantCase {
    std::vector<double> field;
    double constant;
};

void PrintTo(const ConstantCase& c, std::ostream* os) {
    *os << c.field.size() << " values of " << c.constant;
}

class PavodlConstant : public ::testing::TestWithParam<ConstantCase> {};

// A field whose range is at most 1.0e-38 packs to zero words and becomes
// the end of its range nearer to zero (xmin when both are as near).
TEST_P(PavodlConstant, PacksToZerosAndTheNearerEnd) {
    MachineAs host(1, 1);
    const ConstantCase& c = GetParam();
    Packed p = pack_field(c.field, 16);
    EXPECT_EQ(bits(p.xmin), bits(c.constant));
    EXPECT_EQ(bits(p.xmax), bits(c.constant));
    // The bound w + 1 leaves out the spare word, which must still hold its sentinel.
    for (std::size_t w = 0; w + 1 < p.words.size(); ++w) EXPECT_EQ(p.words[w], 0);
    EXPECT_EQ(p.words.back(), untouched);
    for (double v : p.x) EXPECT_EQ(bits(v), bits(c.constant));
}

// Four of the fields hold different values, with ranges of 2.0e-39 or 3.0e-39, below the limit of
// 1.0e-38. They cover both ends positive, both negative, mixed signs and a tie.
INSTANTIATE_TEST_SUITE_P(Fields, PavodlConstant,
                         ::testing::Values(ConstantCase{std::vector<double>(7, 2.0), 2.0},
                                           ConstantCase{std::vector<double>(7, -2.0), -2.0},
                                           ConstantCase{{-1.0e-39, 1.0e-39, 1.0e-39}, -1.0e-39},
                                           ConstantCase{{1.0e-39, -2.0e-39}, 1.0e-39},
                                           ConstantCase{{3.0e-39, 1.0e-39, 2.0e-39}, 1.0e-39},
                                           ConstantCase{{-3.0e-39, -1.0e-39}, -1.0e-39}));

// Unpacking a constant range never looks at the packed integers.
TEST(Pavodl, ConstantRangeUnpacksToTheNearerEnd) {
    MachineAs host(1, 1);
    struct Case {
        double xmin, xmax, constant;
    };
    for (const Case& c : {Case{2.0, 2.0, 2.0}, Case{-1.0e-39, 1.0e-39, -1.0e-39},
                          Case{-2.0e-39, 1.0e-39, 1.0e-39}, Case{-3.0e-39, -1.0e-39, -1.0e-39}}) {
        // Words of all ones would unpack as the top integer and give xmax, which for the range
        // -1.0e-39 to 1.0e-39 is not the expected constant.
        std::vector<std::int64_t> words{-1, -1};
        std::vector<double> x(6, 99.0);
        // Copies, because pavodl takes both ends by reference and replaces them with the constant.
        double xmin = c.xmin, xmax = c.xmax;
        pavodl(x, words, 6, 16, xmin, xmax, unpack);
        EXPECT_EQ(xmin, c.constant);
        EXPECT_EQ(xmax, c.constant);
        EXPECT_EQ(x, std::vector<double>(6, c.constant));
    }
}

// The top integer restores to xmax exactly although the grid point is one
// unit in the last place away from it.
TEST(Pavodl, TopIntegerSnapsToXmax) {
    MachineAs host(1, 1);
    const double xmin = -300.0, xmax = -125.7;
    // Confirms that this range needs the snap; if the plain formula gave -125.7 by itself, the
    // check of x[0] would prove nothing.
    EXPECT_EQ(65535.0 * ((xmax - xmin) / 65535.0) + xmin, -125.69999999999999);
    std::vector<std::int64_t> words(1);
    sbytesb(words, std::vector<std::int64_t>{65535, 0, 32768}, 16, 3);
    std::vector<double> x(3);
    double lo = xmin, hi = xmax;
    pavodl(x, words, 3, 16, lo, hi, unpack);
    EXPECT_EQ(x[0], -125.7);
    EXPECT_EQ(x[1], -300.0);
    EXPECT_EQ(x[2], 32768.0 * ((xmax - xmin) / 65535.0) + xmin);
}

// With no value to narrow it, the range stays inverted. Its size of 2.0e38 is far from the
// constant limit, so the ends are not drawn together either.
TEST(Pavodl, NoValuesGiveTheStartingRange) {
    MachineAs host(1, 1);
    std::vector<double> x{7.0};
    std::vector<std::int64_t> words{untouched};
    double xmin = 0, xmax = 0;
    pavodl(x, words, 0, 16, xmin, xmax, pack);
    EXPECT_EQ(xmin, 1.0e38);
    EXPECT_EQ(xmax, -1.0e38);
    EXPECT_EQ(words[0], untouched);
    EXPECT_EQ(x[0], 7.0);
}

// The range search starts from +-1.0e38, so a field above it keeps
// xmin = 1.0e38 and every value quantises to the top integer.
TEST(Pavodl, FieldAboveTheStartingRange) {
    MachineAs host(1, 1);
    Packed p = pack_field(std::vector<double>(6, 2.0e38), 16);
    EXPECT_EQ(p.xmin, 1.0e38);
    EXPECT_EQ(p.xmax, 2.0e38);
    EXPECT_EQ(p.words[0], word("FF FF FF FF | FF FF FF FF"));
    // Four of the six values fill the first word, and the other two take the upper half of this
    // one.
    EXPECT_EQ(p.words[1], word("FF FF FF FF | 00 00 00 00"));
    EXPECT_EQ(p.x, std::vector<double>(6, 2.0e38));
}

// Density 3 takes as many words as density 2 and gives coarser values,
// each within half a quantum of 21 bits.
TEST(Pavodl, DensityThreeAgainstDensityTwo) {
    MachineAs host(1, 1);
    std::vector<double> field(101);
    for (std::size_t i = 0; i < field.size(); ++i)
        field[i] = std::sin(0.37 * static_cast<double>(i)) * 50.0 + 1000.0;
    const Packed d2 = pack_field(field, 32), d3 = pack_field(field, 21);
    // Both widths put two values in a word, so 101 values take 51 words, plus the spare one.
    ASSERT_EQ(d2.words.size(), d3.words.size());
    EXPECT_EQ(d3.words.back(), untouched);
    EXPECT_NE(d3.words[d3.words.size() - 2], untouched);
    double err2 = 0, err3 = 0;
    for (std::size_t i = 0; i < field.size(); ++i) {
        err2 = std::max(err2, std::fabs(d2.x[i] - field[i]));
        err3 = std::max(err3, std::fabs(d3.x[i] - field[i]));
    }
    // Half a quantum is the largest rounding error; the factor just above 1 leaves room for
    // floating-point error in scaling and restoring.
    EXPECT_LE(err3, (d3.xmax - d3.xmin) / 2097151.0 * 0.5 * (1 + 1e-9));
    // 31 bits divide the range about 1024 times finer than 21 bits do, so a factor of 100 leaves a
    // wide margin.
    EXPECT_GT(err3, 100 * err2);
}

// Values past nwds are neither read by packing nor written by either
// direction, and no packed word past the count is written.
TEST(Pavodl, ValuesPastTheCountAreLeftAlone) {
    MachineAs host(1, 1);
    const double sentinel = -7.0e30;
    // The sentinel is far below the real values, so reading one while packing would show at once
    // as a wrong xmin.
    std::vector<double> x{1.0, 2.0, 3.0, 4.0, 5.0, sentinel, sentinel};
    std::vector<std::int64_t> words(3, untouched);
    double xmin = 0, xmax = 0;
    pavodl(x, words, 5, 16, xmin, xmax, pack);
    EXPECT_EQ(xmin, 1.0);
    EXPECT_EQ(xmax, 5.0);
    EXPECT_EQ(x[5], sentinel);
    EXPECT_EQ(x[6], sentinel);
    // Five values of 16 bits take two words, so the third must not be reached.
    EXPECT_EQ(words[2], untouched);

    std::vector<double> back(7, sentinel);
    pavodl(back, words, 5, 16, xmin, xmax, unpack);
    EXPECT_EQ(std::vector<double>(back.begin(), back.begin() + 5),
              std::vector<double>(x.begin(), x.begin() + 5));
    EXPECT_EQ(back[5], sentinel);
    EXPECT_EQ(back[6], sentinel);
}

// Non-finite values are not detected, but they never make the conversion
// undefined: a NaN quantises to 0 and reads back as xmin.
TEST(Pavodl, NaNInAFieldQuantisesToZero) {
    MachineAs host(1, 1);
    // The comparisons of the range search are false for a NaN, so the range comes from 1.0 and 3.0
    // alone. Packing replaces the NaN in the field by 1.0 as well.
    Packed p = pack_field({1.0, std::nan(""), 3.0}, 16);
    EXPECT_EQ(p.xmin, 1.0);
    EXPECT_EQ(p.xmax, 3.0);
    EXPECT_EQ(p.words[0], word("00 00 00 00 | FF FF 00 00"));
    EXPECT_EQ(p.x, (std::vector<double>{1.0, 1.0, 3.0}));
}

// kind selects the shape: 0 spreads values about a random centre, 1 gives values from 0 to 1 with
// about three in ten replaced by zeros of either sign, 2 gives nothing but such zeros and so a
// constant field, and the default gives values at or just below zero. The generator is passed by
// reference, so successive calls give different fields.
std::vector<double> random_field(std::mt19937_64& random, std::size_t n, int kind) {
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<double> x(n);
    const double centre = unit(random) * 1.0e3, spread = std::pow(10.0, unit(random) * 6.0);
    for (std::size_t i = 0; i < n; ++i) {
        switch (kind) {
            case 0: x[i] = centre + spread * unit(random); break;
            case 1:
                x[i] = std::fabs(unit(random)) < 0.3 ? (random() & 1 ? 0.0 : -0.0)
                                                     : std::fabs(unit(random));
                break;
            case 2: x[i] = (random() & 1) ? 0.0 : -0.0; break;
            default:
                x[i] = -std::fabs(unit(random)) * 1.0e-3 - (random() % 3 == 0 ? 0.0 : 0x1p-60);
                break;
        }
    }
    return x;
}

// The blocked codec against the plain loops, bit for bit: range, words and
// the field as read back, on random fields of many sizes at every width,
// with zeros of both signs where the range ends at zero.
TEST(Pavodl, SameBitsAsThePlainLoops) {
    MachineAs host(1, 1);
    std::mt19937_64 random(99);
    // Starts at 2 because pavodl ends the process for narrower widths.
    for (std::int64_t nbits = 2; nbits <= 32; ++nbits) {
        for (std::size_t n : {std::size_t{1}, std::size_t{7}, std::size_t{479}, std::size_t{480},
                              std::size_t{481}, std::size_t{2000}, std::size_t{18528}}) {
            for (int kind = 0; kind < 4; ++kind) {
                const std::vector<double> field = random_field(random, n, kind);
                const Reference want = reference_pack(field, nbits);
                Packed got = pack_field(field, nbits);
                SCOPED_TRACE(testing::Message()
                             << "nbits " << nbits << " n " << n << " kind " << kind);
                // The ends are compared before the words, since a different range would change the
                // scale and make word differences hard to read.
                ASSERT_EQ(bits(got.xmin), bits(want.xmin));
                ASSERT_EQ(bits(got.xmax), bits(want.xmax));
                ASSERT_EQ(std::vector<std::int64_t>(got.words.begin(), got.words.end() - 1),
                          want.words);
                ASSERT_EQ(got.words.back(), untouched);
                for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(bits(got.x[i]), bits(want.x[i])) << i;

                double xmin = want.xmin, xmax = want.xmax;
                const std::vector<double> plain =
                    reference_unpack(want.words, n, nbits, xmin, xmax);
                std::vector<double> x(n);
                // Each side gets its own copies of the ends, because unpacking a constant range
                // may rewrite them and the results are compared afterwards.
                double lo = want.xmin, hi = want.xmax;
                pavodl(x, got.words, static_cast<std::int64_t>(n), nbits, lo, hi, unpack);
                ASSERT_EQ(bits(lo), bits(xmin));
                ASSERT_EQ(bits(hi), bits(xmax));
                for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(bits(x[i]), bits(plain[i])) << i;
            }
        }
    }
}

// On hosts with 32-bit words the packed record holds the same half-words,
// one per element, and the field reads back the same.
TEST(Pavodl, ThirtyTwoBitWordsGiveTheSameRecord) {
    std::mt19937_64 random(5);
    const std::vector<double> field = random_field(random, 1003, 0);
    Packed host64;
    {
        // The inner scope puts the previous descriptor back before the loop sets the one for
        // 32-bit words.
        MachineAs host(1, 1);
        host64 = pack_field(field, 16);
    }
    // The record takes one element per 32-bit word for either intsize, so both passes expect the
    // same contents.
    for (std::int64_t intsize : {1, 2}) {
        MachineAs host(2, intsize);
        std::vector<double> x = field;
        // The spare word is left out before doubling, and one new spare element is added.
        std::vector<std::int64_t> words(2 * (host64.words.size() - 1) + 1, untouched);
        double xmin = 0, xmax = 0;
        pavodl(x, words, 1003, 16, xmin, xmax, pack);
        EXPECT_EQ(xmin, host64.xmin);
        EXPECT_EQ(xmax, host64.xmax);
        for (std::size_t w = 0; w + 1 < host64.words.size(); ++w) {
            ASSERT_EQ(words[2 * w], packing_test::upper_half(host64.words[w])) << intsize;
            ASSERT_EQ(words[2 * w + 1], packing_test::lower_half(host64.words[w])) << intsize;
        }
        EXPECT_EQ(words.back(), untouched);
        EXPECT_EQ(x, host64.x);

        std::vector<double> back(1003);
        // Unpacks under the descriptor used for packing, since the place of each half-word depends
        // on it.
        pavodl(back, words, 1003, 16, xmin, xmax, unpack);
        EXPECT_EQ(back, host64.x);
    }
}

TEST(Pavodl, IllegalWidthsEndThroughTheTermination) {
    support::TempDir dir;
    // Widths above 32 end with code -1 and widths below 2 with -2. Width 1 is refused here
    // although sbytesb and gbytesb accept it.
    for (auto [nbits, code] : {std::pair<std::int64_t, std::int64_t>{33, -1}, {1, -2}, {0, -2}}) {
        for (int kind : {pack, unpack}) {
            support::RunResult r = support::run_in_child(
                [&] {
                    machtyp = {1, 1};
                    std::vector<double> x(4, 1.0);
                    std::vector<std::int64_t> words(4, 0);
                    double xmin = 0, xmax = 1;
                    pavodl(x, words, 4, nbits, xmin, xmax, kind);
                },
                dir.path());
            EXPECT_EQ(r.exit_status, 134) << nbits;
            // Equality with the whole output shows that the width is refused before sbytesb or
            // gbytesb can print an error line of its own.
            EXPECT_EQ(r.out, packing_test::failure_status_line("PAVODL", code)) << nbits;
        }
    }
}

}  // namespace
