/*
 * Checks the conversion between reals and their stored IEEE words, for whole arrays with ieeepk
 * and ieeeup and for single values with encodr2 and decodr2. On a host with 64-bit words the bit
 * patterns are copied, except that negative zero becomes zero. For hosts with 32-bit words a
 * stored real takes two elements; with 32-bit reals, widen32 and narrow32 translate between the
 * single and the double pattern, and a value too large for a single ends the process. Comparisons
 * are mostly made on bit patterns, because comparing reals would miss exactly the cases of
 * interest.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "packing/ieee_words.h"
#include "packing/packing.h"
#include "support/test_support.h"
#include "tests/packing/packing_fixtures.h"

using toolkit::decodr2;
using toolkit::encodr2;
using toolkit::ieeepk;
using toolkit::ieeeup;
using toolkit::machtyp;
namespace ieee_words = toolkit::ieee_words;

using packing_test::MachineAs;

namespace {

constexpr std::int64_t untouched = 0x5A5A5A5A5A5A5A5A;
// The smallest 64-bit integer has the sign bit alone set, which is the pattern of -0.0.
constexpr std::int64_t negative_zero = std::numeric_limits<std::int64_t>::min();

// Comparing patterns tells -0.0 from 0.0, which compare equal as reals, and lets a NaN match
// itself.
std::int64_t pattern(double v) { return std::bit_cast<std::int64_t>(v); }

// Patterns that must pass unchanged on this host: infinities, quiet and
// signalling NaNs with payloads, subnormals, the extremes.
const std::vector<std::int64_t> passing_patterns{0x3FF0000000000000,
                                                 static_cast<std::int64_t>(0xC004000000000000),
                                                 0x7FF0000000000000,
                                                 static_cast<std::int64_t>(0xFFF0000000000000),
                                                 0x7FF8000000000001,
                                                 0x7FF0000000000001,
                                                 static_cast<std::int64_t>(0xFFF4000000000123),
                                                 0x0000000000000001,
                                                 static_cast<std::int64_t>(0x800FFFFFFFFFFFFF),
                                                 0x7FEFFFFFFFFFFFFF,
                                                 0x0000000080000000};

TEST(Ieee, WordsOfRealsWithoutNegativeZero) {
    MachineAs host(1, 1);
    const std::vector<double> lcm{1.0, -0.0, 0.0, -2.5};
    std::vector<std::int64_t> ieeef(5, untouched);
    ieeepk(4, lcm, ieeef);
    EXPECT_EQ(ieeef, (std::vector<std::int64_t>{0x3FF0000000000000, 0, 0,
                                                static_cast<std::int64_t>(0xC004000000000000),
                                                untouched}));
}

// Unpacking also changes its source: a stored negative zero is overwritten with 0, so the words
// passed in cannot be constant.
TEST(Ieee, NegativeZeroWordsAreClearedInPlace) {
    MachineAs host(1, 1);
    std::vector<std::int64_t> ieeef{negative_zero, 0x4010000000000000, negative_zero};
    std::vector<double> lcm(3, 9.0);
    ieeeup(3, lcm, ieeef);
    EXPECT_EQ(ieeef, (std::vector<std::int64_t>{0, 0x4010000000000000, 0}));
    EXPECT_EQ(pattern(lcm[0]), 0);
    EXPECT_EQ(lcm[1], 4.0);
    EXPECT_EQ(pattern(lcm[2]), 0);

    std::vector<std::int64_t> one{negative_zero};
    double x = 5.0;
    decodr2(one, x);
    EXPECT_EQ(one[0], 0);
    EXPECT_EQ(pattern(x), 0);
    encodr2(one, -0.0);
    EXPECT_EQ(one[0], 0);
}

// Every other pattern is copied as it is, whole arrays (longer than one
// block of the loops) and single values alike.
TEST(Ieee, OtherPatternsPassUnchanged) {
    MachineAs host(1, 1);
    std::vector<std::int64_t> patterns;
    // 60 rounds of the 11 patterns give 660 values. The last pattern has just bit 31 set: its
    // lower half looks like the negative zero of a single real, but as a 64-bit word it must pass
    // unchanged.
    for (int round = 0; round < 60; ++round)
        patterns.insert(patterns.end(), passing_patterns.begin(), passing_patterns.end());
    std::vector<double> lcm(patterns.size());
    // The bits are reinterpreted, not converted; a numeric conversion would turn each pattern into
    // a different real.
    for (std::size_t i = 0; i < patterns.size(); ++i) lcm[i] = std::bit_cast<double>(patterns[i]);

    std::vector<std::int64_t> ieeef(patterns.size());
    ieeepk(static_cast<std::int64_t>(lcm.size()), lcm, ieeef);
    EXPECT_EQ(ieeef, patterns);
    std::vector<double> back(patterns.size());
    ieeeup(static_cast<std::int64_t>(back.size()), back, ieeef);
    for (std::size_t i = 0; i < patterns.size(); ++i) ASSERT_EQ(pattern(back[i]), patterns[i]);

    for (std::int64_t p : passing_patterns) {
        std::vector<std::int64_t> one{untouched};
        encodr2(one, std::bit_cast<double>(p));
        EXPECT_EQ(one[0], p);
        double x = 0;
        decodr2(one, x);
        EXPECT_EQ(pattern(x), p);
    }
}

TEST(Ieee, NoValuesTouchNothing) {
    MachineAs host(1, 1);
    for (std::int64_t nwds : {0, -3}) {
        // Negative zero is the one pattern that processing would change, so it reveals whether a
        // count of zero or below still touches an element.
        std::vector<double> lcm{-0.0};
        std::vector<std::int64_t> ieeef{negative_zero};
        ieeepk(nwds, lcm, ieeef);
        ieeeup(nwds, lcm, ieeef);
        EXPECT_EQ(ieeef[0], negative_zero);
        EXPECT_EQ(pattern(lcm[0]), negative_zero);
    }
}

// The pattern conversions of a host with 32-bit reals.
using ieee_words::Halves;
using ieee_words::narrow32;
using ieee_words::widen32;

Halves halves_of(double v) {
    const auto w = std::bit_cast<std::uint64_t>(v);
    return {static_cast<std::uint32_t>(w >> 32), static_cast<std::uint32_t>(w)};
}

// Widening adds 1023 - 127 = 896 to the exponent field and spreads the 23 fraction bits as 20 in
// the upper half and 3 at the top of the lower half. For 1.0 the field goes from 127 to 1023.
// Infinity is treated the same way: 255 + 896 = 1151 gives 47F00000, an ordinary double. Zeros of
// either sign are the exception and become 0.
TEST(Ieee32, WideningExamples) {
    struct Case {
        std::uint32_t single;
        std::uint32_t hi, lo;
    };
    for (const Case& c :
         {Case{0x3F800000, 0x3FF00000, 0},           // 1.0
          Case{0x7F7FFFFF, 0x47EFFFFF, 0xE0000000},  // largest single
          Case{0x00000000, 0, 0}, Case{0x80000000, 0, 0}, Case{0xC0200000, 0xC0040000, 0},  // -2.5
          Case{0x7F800000, 0x47F00000, 0},              // infinity re-biased
          Case{0x00000001, 0x38000000, 0x20000000}}) {  // subnormal re-biased
        const Halves h = widen32(c.single);
        EXPECT_EQ(h.hi, c.hi) << std::hex << c.single;
        EXPECT_EQ(h.lo, c.lo) << std::hex << c.single;
    }
}

TEST(Ieee32, NarrowingExamples) {
    EXPECT_EQ(narrow32({0x47EFFFFF, 0xE0000000}), 0x7F7FFFFFu);
    EXPECT_EQ(narrow32({0x3FF00000, 0}), 0x3F800000u);
    EXPECT_EQ(narrow32({0, 0}), 0u);
    // 5.0E38 lies between 2^128 and 2^129: exponent field 255.
    const std::optional<std::uint32_t> big = narrow32(halves_of(5.0e38));
    // 5.0E38 has the double exponent field 1023 + 128 = 1151, and 1151 - 896 = 255 still fits in
    // eight bits, so it is accepted although no finite single is that large. From 2^129 on the
    // field would be 256 and no value is returned.
    ASSERT_TRUE(big.has_value());
    EXPECT_EQ((*big >> 23) & 0xFFu, 255u);
    EXPECT_FALSE(narrow32(halves_of(1.0e39)).has_value());
    EXPECT_FALSE(narrow32(halves_of(-0x1p129)).has_value());
    EXPECT_TRUE(narrow32(halves_of(0x1.fffffffffffffp128)).has_value());
    // 1.0E-39 lies below 2^-127, where the exponent field would become negative; the result is
    // zero.
    EXPECT_EQ(narrow32(halves_of(1.0e-39)), 0u);
    // 2^-127 keeps exponent field 0; the fraction is truncated, not rounded.
    EXPECT_EQ(narrow32(halves_of(-0x1p-127)), 0x80000000u);
    // The 29 fraction bits that do not fit are dropped. Rounding would have carried into the
    // exponent and given 40000000.
    EXPECT_EQ(narrow32(halves_of(0x1.fffffffffffffp0)), 0x3FFFFFFFu);
}

// What a host with 32-bit reals widened narrows back unchanged, negative
// zero excepted; for normal values the widened word is the double format
// of the same value.
TEST(Ieee32, NarrowingUndoesWidening) {
    std::mt19937 random(3);
    // Raw random bits serve as singles, so NaNs and subnormals have to survive the round trip too.
    for (int i = 0; i < 200000; ++i) {
        const std::uint32_t single = random();
        const Halves h = widen32(single);
        ASSERT_EQ(narrow32(h), single == 0x80000000u ? 0u : single) << std::hex << single;
        const std::uint32_t exponent = (single >> 23) & 0xFFu;
        // Fields 0 and 255 are left out of this comparison because widening merely shifts their
        // exponent, while a true conversion keeps infinity infinite and gives subnormals their
        // real value.
        if (exponent != 0 && exponent != 255) {
            const Halves exact = halves_of(static_cast<double>(std::bit_cast<float>(single)));
            ASSERT_EQ(h.hi, exact.hi);
            ASSERT_EQ(h.lo, exact.lo);
        }
    }
}

// Driving the descriptor: with 32-bit reals each value is the single real
// nearest to it, stored high-order half first.
TEST(Ieee32, ArraysOnAHostWithThirtyTwoBitReals) {
    MachineAs host(2, 1);
    // The third value is the largest single, which must not be reported as overflow. 0.1 is not
    // exact in either format and shows that the value is rounded to a single before it is widened.
    const std::vector<double> lcm{1.0, -0.0, 3.4028234663852886e38, 0.1};
    std::vector<std::int64_t> ieeef(9, untouched);
    ieeepk(4, lcm, ieeef);
    const Halves tenth = halves_of(static_cast<double>(0.1f));
    // Four values fill eight elements, two for each; the ninth is the guard.
    EXPECT_EQ(ieeef, (std::vector<std::int64_t>{0x3FF00000, 0, 0, 0, 0x47EFFFFF, 0xE0000000,
                                                tenth.hi, tenth.lo, untouched}));

    // B8000000 is not negative zero as stored: its exponent field is 896. Narrowing takes 896 away
    // and leaves the sign alone, so a negative zero arises only in the conversion.
    std::vector<std::int64_t> stored{0x80000000, 0, 0x3FF00000, 0, 0xB8000000, 0};
    std::vector<double> back(3, 9.0);
    ieeeup(3, back, stored);
    EXPECT_EQ(stored[0], 0);  // negative zero cleared in place
    EXPECT_EQ(pattern(back[0]), 0);
    EXPECT_EQ(back[1], 1.0);
    EXPECT_EQ(pattern(back[2]), 0);  // a narrowed negative zero is stored as 0

    std::vector<std::int64_t> one{0xB8000000, 0};  // -2^-127
    double x = 0;
    decodr2(one, x);
    EXPECT_EQ(pattern(x), negative_zero);  // kept as it is by decodr2
    encodr2(one, 0.1);
    EXPECT_EQ(one, (std::vector<std::int64_t>{tenth.hi, tenth.lo}));
}

// With 64-bit reals the two integer words of each real are its halves in
// this host's memory order (low-order half first on this host).
TEST(Ieee32, ArraysOnAHostWithSixtyFourBitReals) {
    // Here the reals already have 64 bits, so no exponent is changed and just the order of the two
    // halves matters: 1.0 is stored as 0 followed by 3FF00000.
    MachineAs host(2, 2);
    const std::vector<double> lcm{1.0, -0.0, -2.5};
    std::vector<std::int64_t> ieeef(7, untouched);
    ieeepk(3, lcm, ieeef);
    EXPECT_EQ(ieeef, (std::vector<std::int64_t>{0, 0x3FF00000, 0, 0, 0, 0xC0040000, untouched}));

    // Negative zero has its sign in the second element of the pair in this order, so the check has
    // to look at both halves together.
    std::vector<std::int64_t> stored{0, 0x80000000, 0, 0x40100000};
    std::vector<double> back(2);
    ieeeup(2, back, stored);
    EXPECT_EQ(stored, (std::vector<std::int64_t>{0, 0, 0, 0x40100000}));
    EXPECT_EQ(pattern(back[0]), 0);
    EXPECT_EQ(back[1], 4.0);

    std::vector<std::int64_t> one(2, untouched);
    // Both elements start with the marker, so the zeros afterwards show that encodr2 wrote the two
    // halves.
    encodr2(one, -0.0);
    EXPECT_EQ(one, (std::vector<std::int64_t>{0, 0}));
    one = {0, 0x80000000};
    double x = 1.0;
    decodr2(one, x);
    EXPECT_EQ(one, (std::vector<std::int64_t>{0, 0}));
    EXPECT_EQ(pattern(x), 0);
}

TEST(Ieee32, OverflowEndsAbnormally) {
    support::TempDir dir;
    // 1.0E39 lies above 2^129, the limit that narrow32 accepts in the examples above.
    const Halves huge = halves_of(1.0e39);
    for (bool whole_array : {true, false}) {
        support::RunResult r = support::run_in_child(
            [&] {
                machtyp = {2, 1};
                // The first pair is a valid 1.0 and the second is too large, so ieeeup meets the
                // overflow after a good value. decodr2 is handed the array from element 2 on and
                // sees the overflowing pair at once.
                std::vector<std::int64_t> ieeef{0x3FF00000, 0, huge.hi, huge.lo};
                std::vector<double> lcm(2);
                double x = 0;
                if (whole_array)
                    ieeeup(2, lcm, ieeef);
                else
                    decodr2(std::span(ieeef).subspan(2), x);
            },
            dir.path());
        EXPECT_EQ(r.exit_status, 134);
        // The line names the routine that was called, and nothing follows it: this ending prints
        // no status line.
        EXPECT_EQ(r.out, whole_array ? "0 *** ERROR *** IEEEUP: IEEE 32-BIT OVERFLOW.\n"
                                     : "0 *** ERROR *** DECODR2: IEEE 32-BIT OVERFLOW.\n");
    }
}

}  // namespace
