// The exponential's loop over many points: every instruction set the
// processor has gives the bits of the one-point evaluation, for any number
// of points and in place. (Its correct rounding is checked against MPFR in
// tests/driver/mpfr/.)
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "driver/exponential.h"

namespace {

using exponential_paths::Width;

// Needs n of at least 3, since the first three places are overwritten at the end. The fixed seed
// gives the same values on every run.
std::vector<double> arguments(std::size_t n) {
    std::mt19937_64 random(11);
    // The finite range passes both ends of the exponential in double: above about 709.8 the result
    // overflows, below about -745.1 it is zero.
    std::uniform_real_distribution<double> reduction(-1.0, 12.0), finite(-750.0, 712.0);
    std::vector<double> x(n);
    for (std::size_t i = 0; i < n; ++i)
        x[i] = i % 3 == 0   ? reduction(random)
               : i % 3 == 1 ? finite(random)
                            : std::bit_cast<double>(random());
    // Put first so that short runs meet them too: one point already takes the NaN.
    x[0] = std::numeric_limits<double>::quiet_NaN();
    x[1] = -0.0;
    x[2] = std::numeric_limits<double>::infinity();
    return x;
}

TEST(Exponentials, EveryWidthGivesTheBitsOfOnePointAtATime) {
    const std::vector<double> x = arguments(100'000);
    std::vector<std::uint64_t> one(x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        one[i] = std::bit_cast<std::uint64_t>(exponential(x[i]));
    for (Width width : {Width::sse2, Width::avx2, Width::avx512}) {
        if (!exponential_paths::supported(width)) continue;
        std::vector<double> many(x.size());
        exponential_paths::exponentials(x, many, width);
        // Counted rather than expected point by point, so a broken width gives one message, not up
        // to 100,000.
        std::size_t differ = 0;
        for (std::size_t i = 0; i < x.size(); ++i)
            differ += std::bit_cast<std::uint64_t>(many[i]) != one[i];
        EXPECT_EQ(differ, 0u) << "width " << static_cast<int>(width);
    }
}

TEST(Exponentials, AnyNumberOfPointsInPlaceAndNoFurther) {
    const std::vector<double> x = arguments(600);
    for (std::size_t n : {0u, 1u, 2u, 3u, 7u, 8u, 9u, 255u, 256u, 257u, 515u}) {
        // One element more than is handed over, a sentinel at v[n]; the largest count, 515, needs
        // 516 of the 600.
        std::vector<double> v(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(n + 1));
        const double beyond = v[n];
        // Input and output are the same memory, so the expected values come from the untouched x.
        exponentials(std::span<const double>(v.data(), n), std::span<double>(v.data(), n));
        for (std::size_t i = 0; i < n; ++i)
            EXPECT_EQ(std::bit_cast<std::uint64_t>(v[i]),
                      std::bit_cast<std::uint64_t>(exponential(x[i])))
                << n << " points, point " << i;
        // Compared as bits because for n = 0 the sentinel is the NaN, which never equals itself.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(v[n]), std::bit_cast<std::uint64_t>(beyond)) << n;
    }
}

}  // namespace
