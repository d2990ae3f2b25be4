// Unpacking widths of 17 to 32 bits, two values to a word, from words
// that were not written by the codec: every bit of each half set at
// random, bit 31 included. Each value is what gbytesb takes from its half
// (masked to the width) restored, and nothing past the count is touched.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>
#include <vector>

#include "packing/packing.h"
#include "tests/packing/packing_fixtures.h"

using toolkit::gbytesb;
using toolkit::pavodl;

namespace {

std::vector<double> gbytesb_then_restore(const std::vector<std::int64_t>& words, std::size_t n,
                                         std::int64_t nbits, double xmin, double xmax) {
    const double biggest =
        static_cast<double>((std::int64_t{1} << std::min<std::int64_t>(nbits, 31)) - 1);
    std::vector<std::int64_t> ix(n);
    gbytesb(words, ix, nbits, static_cast<std::int64_t>(n));
    const double range = xmax - xmin;
    const double test = (range / biggest) * 0.5;
    const double xscali = range / biggest;
    std::vector<double> x(n);
    for (std::size_t i = 0; i < n; ++i) {
        x[i] = static_cast<double>(ix[i]) * xscali + xmin;
        if (std::fabs(x[i] - xmax) < test) x[i] = xmax;
    }
    return x;
}

TEST(PavodlPairs, ForeignWordsUnpackAsTheBitFieldsGiveThem) {
    packing_test::MachineAs host(1, 1);
    std::mt19937_64 random(17);
    const double sentinel = -3.5e30;
    for (std::int64_t nbits = 17; nbits <= 32; ++nbits) {
        for (std::size_t n : {1, 2, 3, 479, 480, 481, 961, 18527}) {
            SCOPED_TRACE(testing::Message() << "nbits " << nbits << " n " << n);
            std::vector<std::int64_t> words((n + 1) / 2);
            for (std::int64_t& w : words) w = static_cast<std::int64_t>(random());
            const double xmin = -40.0, xmax = 310.5;
            const std::vector<double> want = gbytesb_then_restore(words, n, nbits, xmin, xmax);
            std::vector<double> x(n + 1, sentinel);
            double lo = xmin, hi = xmax;
            pavodl(x, words, static_cast<std::int64_t>(n), nbits, lo, hi, -1);
            for (std::size_t i = 0; i < n; ++i)
                ASSERT_EQ(std::bit_cast<std::uint64_t>(x[i]), std::bit_cast<std::uint64_t>(want[i]))
                    << i;
            EXPECT_EQ(x[n], sentinel);
        }
    }
}

}  // namespace
