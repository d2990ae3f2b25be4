// The program's exponential against MPFR's, correctly rounded to double:
// random arguments over the reduction's range and over every double, the
// special values, the neighbours of the overflow and underflow thresholds,
// the arguments found closest to a rounding boundary, the exact evaluation
// alone, and the error bound of the table-driven one.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "driver/exponential.h"

namespace {

using exponential_paths::exact_exponential;
using exponential_paths::fast_exponential;

// A number of MPFR at `bits` of precision, cleared at the end of its scope.
struct Number {
    mpfr_t v;
    explicit Number(mpfr_prec_t bits) { mpfr_init2(v, bits); }
    ~Number() { mpfr_clear(v); }
    Number(const Number&) = delete;
    Number& operator=(const Number&) = delete;
};

// e^x rounded to nearest even in binary64, subnormals included.
double mpfr_exponential(double x) {
    mpfr_set_emin(-1073);
    mpfr_set_emax(1024);
    Number v(53);
    mpfr_set_d(v.v, x, MPFR_RNDN);
    const int inexact = mpfr_exp(v.v, v.v, MPFR_RNDN);
    mpfr_subnormalize(v.v, inexact, MPFR_RNDN);
    const double d = mpfr_get_d(v.v, MPFR_RNDN);
    mpfr_set_emin(mpfr_get_emin_min());
    mpfr_set_emax(mpfr_get_emax_max());
    return d;
}

std::string bits_text(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%a", v);
    return text;
}

// The same bits, or both not a number.
::testing::AssertionResult same(double x, double got, double want) {
    if (std::bit_cast<std::uint64_t>(got) == std::bit_cast<std::uint64_t>(want) ||
        (std::isnan(got) && std::isnan(want)))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "exp(" << bits_text(x) << ") gave " << bits_text(got) << ", MPFR " << bits_text(want);
}

// Checks exponentials() (all points at once), exponential() and the exact
// evaluation on the arguments; counts the failures of each and shows the
// first few.
void check_all(const std::vector<double>& x, bool exact_too) {
    std::vector<double> got(x.size());
    exponentials(x, got);
    int failures = 0;
    for (std::size_t i = 0; i < x.size() && failures < 5; ++i) {
        const double want = mpfr_exponential(x[i]);
        if (!same(x[i], got[i], want)) ++failures;
        EXPECT_TRUE(same(x[i], got[i], want)) << "exponentials()";
        EXPECT_TRUE(same(x[i], exponential(x[i]), want)) << "exponential()";
        if (exact_too) {
            EXPECT_TRUE(same(x[i], exact_exponential(x[i]), want)) << "exact";
        }
    }
}

constexpr std::size_t shard_size = 500'000;

// 10 shards of each kind, run in parallel by CTest: 10^7 arguments in all
// (a shard takes about 0.3 s, 1.5 s under the sanitizers).
class RandomArguments : public ::testing::TestWithParam<int> {};

TEST_P(RandomArguments, OverTheReductionsRangeAreCorrectlyRounded) {
    std::mt19937_64 random(1000 + GetParam());
    std::uniform_real_distribution<double> argument(-1.0, 12.0);
    std::vector<double> x(shard_size);
    for (double& v : x) v = argument(random);
    check_all(x, false);
}

TEST_P(RandomArguments, OverEveryDoubleAreCorrectlyRounded) {
    std::mt19937_64 random(2000 + GetParam());
    std::vector<double> x(shard_size);
    // Half of them any bit pattern, half spread over the arguments whose
    // exponential is a finite number other than 0 and 1.
    std::uniform_real_distribution<double> finite(-746.0, 710.0);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = i % 2 ? std::bit_cast<double>(random()) : finite(random);
    check_all(x, false);
}

INSTANTIATE_TEST_SUITE_P(Shards, RandomArguments, ::testing::Range(0, 10));

TEST(ExponentialSpecials, AreWhatIeeeSays) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<double> x = {nan,
                                   -nan,
                                   std::numeric_limits<double>::signaling_NaN(),
                                   inf,
                                   -inf,
                                   0.0,
                                   -0.0,
                                   std::numeric_limits<double>::denorm_min(),
                                   -std::numeric_limits<double>::denorm_min(),
                                   DBL_MIN,
                                   -DBL_MIN,
                                   DBL_MAX,
                                   -DBL_MAX,
                                   0x1p-54,
                                   -0x1p-54,
                                   0x1p-53,
                                   -0x1p-53,
                                   1.0,
                                   -1.0,
                                   -707.0,
                                   709.0,
                                   709.8,
                                   -745.2};
    check_all(x, true);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(exponential(-0.0)), std::bit_cast<std::uint64_t>(1.0));
    EXPECT_EQ(exponential(inf), inf);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(exponential(-inf)), 0u);
    EXPECT_TRUE(std::isnan(exponential(nan)));
}

// 200 doubles either side of each point.
std::vector<double> neighbours(std::initializer_list<double> points) {
    std::vector<double> x;
    for (double p : points) {
        double below = p, above = p;
        for (int i = 0; i < 200; ++i) {
            x.push_back(below = std::nextafter(below, -INFINITY));
            x.push_back(above = std::nextafter(above, INFINITY));
        }
        x.push_back(p);
    }
    return x;
}

TEST(ExponentialThresholds, NeighboursAreCorrectlyRounded) {
    const std::vector<double> x = neighbours({
        0x1.62e42fefa39efp+9,                  // ln(DBL_MAX): the last argument below +Inf
        -0x1.74910d52d3051p+9,                 // ln(2^-1075): below it the result is 0
        -0x1.74385446d71c3p+9,                 // ln(2^-1074): the least subnormal
        -0x1.6232bdd7abcd2p+9,                 // ln(DBL_MIN): the subnormals begin
        -707.0, 709.0,                         // the ends of the table-driven range
        0x1p-54, -0x1p-54, 0x1p-53, -0x1p-53,  // around 1
    });
    check_all(x, true);
}

// Arguments whose exponential lies within 2^-24 ulp of a point halfway
// between two doubles (found by an MPFR search of 2.4 * 10^7 random
// arguments at 300 bits), and some around 1 that lie within 2^-50 ulp.
const std::vector<double> hardest = {
    0x1.7eab1791fdee4p+3,
    0x1.4d8948e90d614p+2,
    0x1.891c33555e442p+2,
    0x1.85e39249dcafep+0,
    0x1.ca54663e097ecp+2,
    0x1.5673f9f7de2bcp+3,
    0x1.5e029b004f091p+3,
    0x1.1e18d0576ff5ap+3,
    -0x1.957a215fca508p+6,
    0x1.51df5361cd7dep+9,
    -0x1.0316703657eep+8,
    -0x1.1fc7ddd6bb1a5p+9,
    -0x1.4cc69aed39518p+7,
    -0x1.9f7e9f17217p+2,
    -0x1.2b0a61ca1fd74p+8,
    -0x1.7bb4c19beaa3p+5,
    0x1p-53,
    -0x1p-54,
    0x1.0000000000001p-53,
    -0x1.0000000000001p-54,
};

TEST(ExponentialHardestArguments, GoToTheExactEvaluationWhichRoundsThemRight) {
    for (double x : hardest) {
        double fast;
        EXPECT_FALSE(fast_exponential(x, fast)) << bits_text(x) << " gave " << bits_text(fast);
        EXPECT_TRUE(same(x, exact_exponential(x), mpfr_exponential(x)));
    }
    check_all(hardest, true);
}

TEST(ExponentialExactEvaluation, AloneEqualsMpfrOnARandomSample) {
    std::mt19937_64 random(77);
    std::uniform_real_distribution<double> reduction(-1.0, 12.0), finite(-746.0, 710.0);
    std::vector<double> x;
    for (int i = 0; i < 20'000; ++i) {
        x.push_back(reduction(random));
        x.push_back(finite(random));
        x.push_back(std::ldexp(reduction(random), -static_cast<int>(random() % 60)));
    }
    int failures = 0;
    for (double v : x)
        if (!same(v, exact_exponential(v), mpfr_exponential(v)) && ++failures <= 5)
            ADD_FAILURE() << same(v, exact_exponential(v), mpfr_exponential(v)).message();
    EXPECT_EQ(failures, 0);
}

// Each number of words the exact evaluation may take (it tries 3, then 7,
// then 15) rounds right, sure of it, on its own.
TEST(ExponentialExactEvaluation, EveryWidthOfItsWordsRoundsRight) {
    std::mt19937_64 random(78);
    std::uniform_real_distribution<double> finite(-745.0, 709.0), reduction(-1.0, 12.0);
    for (const std::size_t words : {2u, 3u, 7u, 15u}) {
        int failures = 0;
        for (int i = 0; i < 2000; ++i) {
            const double x = i % 2 ? finite(random) : reduction(random);
            bool sure = false;
            const double got = exponential_paths::exact_exponential_in_words(x, words, sure);
            if ((!sure || !same(x, got, mpfr_exponential(x))) && ++failures <= 3)
                ADD_FAILURE() << words << " words: " << same(x, got, mpfr_exponential(x)).message()
                              << (sure ? "" : " (not sure)");
        }
        EXPECT_EQ(failures, 0) << words << " words";
    }
}

// |hi + lo - e^x / 2^scale| in units of 2^-71, with MPFR at 300 bits.
double fast_error_units(double x) {
    const auto parts = exponential_paths::fast_exponential_parts(x);
    Number e(300), sum(300);
    mpfr_set_d(e.v, x, MPFR_RNDN);
    mpfr_exp(e.v, e.v, MPFR_RNDN);
    mpfr_mul_2si(e.v, e.v, -parts.scale_exponent, MPFR_RNDN);
    mpfr_set_d(sum.v, parts.hi, MPFR_RNDN);
    mpfr_add_d(sum.v, sum.v, parts.lo, MPFR_RNDN);
    mpfr_sub(sum.v, sum.v, e.v, MPFR_RNDN);
    mpfr_abs(sum.v, sum.v, MPFR_RNDN);
    mpfr_mul_2si(sum.v, sum.v, 71, MPFR_RNDN);
    return mpfr_get_d(sum.v, MPFR_RNDU);
}

TEST(ExponentialFastEvaluation, StaysWithinHalfItsErrorBound) {
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> argument(-707.0, 709.0), reduction(-1.0, 12.0);
    double worst = 0;
    for (int i = 0; i < 100'000; ++i)
        worst = std::max(
            {worst, fast_error_units(argument(random)), fast_error_units(reduction(random))});
    // The bound the rounding test allows for is 2^-66, 32 units; the
    // analysis of driver/exponential.cpp gives at most 16.
    EXPECT_LE(worst, 16.0);
    EXPECT_LE(std::ldexp(worst, -71), exponential_paths::fast_error_bound / 2);
}

}  // namespace
