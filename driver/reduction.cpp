#include "driver/reduction.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <type_traits>

namespace {

// Points are reduced a block at a time: the exponents of a block in one
// loop with a fixed trip count (so the compiler evaluates several points
// at once, each with the same roundings), then the exponential point by
// point.
constexpr std::size_t block = 256;

// Bit 63 is set when the value is infinite or not a number: its exponent
// field is all ones, and adding one to that field carries into bit 63.
inline std::uint64_t not_finite_bit(double v) {
    constexpr std::uint64_t exponent_field = 0x7FF0000000000000u;
    constexpr std::uint64_t exponent_one = 0x0010000000000000u;
    return (std::bit_cast<std::uint64_t>(v) & exponent_field) + exponent_one;
}

struct Formula {
    double lapse_to_ground;  // (gam * 8000) * (1 - siglow)
    double half_gam;         // gam * 0.5

    // ts = lapse_to_ground + T; tbar = ts + (half_gam * phis) / grav; the
    // column term tbar * rgas.
    double column(double t, double phis) const {
        const double ts = lapse_to_ground + t;
        const double tbar = ts + (half_gam * phis) / grav;
        return tbar * rgas;
    }
};

// The exponents phis / column + rlnsp of `count` points into `exponent`;
// returns the not-finite bits of every column term and exponent together.
template <class Count>
std::uint64_t exponents(const Formula& f, const double* t, const double* rlnsp, const double* phis,
                        double* exponent, Count count) {
    std::uint64_t flags = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double column = f.column(t[i], phis[i]);
        exponent[i] = phis[i] / column + rlnsp[i];
        flags |= not_finite_bit(column) | not_finite_bit(exponent[i]);
    }
    return flags;
}

// The first point of a block at which the formula broke down: an
// overflow, a division by zero or an operation without a number leaves a
// non-finite column term, exponent or result. The first two are looked at
// as well as the result: an overflowing column term vanishes in the
// quotient, and a negative geopotential over a zero column term gives a
// pressure of 0.
std::size_t first_unsound(const Formula& f, const double* t, const double* rlnsp,
                          const double* phis, const double* result, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const double column = f.column(t[i], phis[i]);
        const double exponent = phis[i] / column + rlnsp[i];
        if (!std::isfinite(column) || !std::isfinite(exponent) || !std::isfinite(result[i]))
            return i;
    }
    return count;
}

// Reduces one block in place; returns the index in the block of its first
// unsound point, or `count` when all are sound.
template <class Count>
std::size_t reduce_block(const Formula& f, double* pmsl, const double* rlnsp, const double* phis,
                         Count count) {
    std::array<double, block> exponent;
    std::uint64_t flags = exponents(f, pmsl, rlnsp, phis, exponent.data(), count);
    // The temperatures are kept until the block is known to be sound, for
    // the search of the point that is not.
    std::array<double, block> result;
    for (std::size_t i = 0; i < count; ++i) {
        result[i] = std::exp(exponent[i]);
        flags |= not_finite_bit(result[i]);
    }
    const std::size_t bad = flags >> 63 ? first_unsound(f, pmsl, rlnsp, phis, result.data(), count)
                                        : count;
    std::copy_n(result.begin(), count, pmsl);
    return bad;
}

}  // namespace

std::int64_t reduce_to_sea_level(std::span<double> pmsl, std::span<const double> rlnsp,
                                 std::span<const double> phis, double gam, double siglow) {
    // Both products are the same at every point; computing them once keeps
    // every rounding of the formula.
    const Formula f{(gam * 8000.0) * (1.0 - siglow), gam * 0.5};
    const std::size_t n = std::min({pmsl.size(), rlnsp.size(), phis.size()});
    std::int64_t first_bad = -1;
    for (std::size_t first = 0; first < n; first += block) {
        double* p = pmsl.data() + first;
        const double* r = rlnsp.data() + first;
        const double* g = phis.data() + first;
        const std::size_t count = std::min(block, n - first);
        const std::size_t bad =
            count == block ? reduce_block(f, p, r, g, std::integral_constant<std::size_t, block>{})
                           : reduce_block(f, p, r, g, count);
        if (bad < count && first_bad < 0) first_bad = static_cast<std::int64_t>(first + bad);
    }
    return first_bad;
}
