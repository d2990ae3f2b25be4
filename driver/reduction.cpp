#include "driver/reduction.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <span>
#include <type_traits>

#include "driver/exponential.h"
#include "packing/widest_lanes.h"

namespace {

// Points are reduced a block at a time: the exponents of a block in one
// loop with a fixed trip count (so the compiler evaluates several points
// at once, each with the same roundings), then their exponentials, several
// at a time and correctly rounded (driver/exponential.h), so that every
// host writes the same pressures.
constexpr std::size_t block = 256;
using Block = std::integral_constant<std::size_t, block>;

// Bit 63 is set when the value is infinite or not a number: its exponent
// field is all ones, and adding one to that field carries into bit 63.
inline std::uint64_t not_finite_bit(double v) {
    constexpr std::uint64_t exponent_field = 0x7FF0000000000000u;
    constexpr std::uint64_t exponent_one = 0x0010000000000000u;
    return (std::bit_cast<std::uint64_t>(v) & exponent_field) + exponent_one;
}

// ts = lapse_to_ground + T; tbar = ts + share; the column term tbar * rgas.
inline double column(double lapse_to_ground, double t, double share) {
    const double ts = lapse_to_ground + t;
    const double tbar = ts + share;
    return tbar * rgas;
}

// The points of one block: the temperatures (replaced by the pressures),
// the log surface pressures, the geopotentials and their shares.
struct Points {
    double* pmsl;
    const double* rlnsp;
    const double* phis;
    const double* share;
};

// The terms of a block's formula that are looked at for soundness.
struct Terms {
    std::array<double, block> column;
    std::array<double, block> exponent;
};

// The column terms and exponents phis / column + rlnsp of `count` points;
// returns the not-finite bits of all of them together.
template <class Count>
std::uint64_t exponents(double lapse_to_ground, const Points& p, Terms& t, Count count) {
    std::uint64_t flags = 0;
    for (std::size_t i = 0; i < count; ++i) {
        t.column[i] = column(lapse_to_ground, p.pmsl[i], p.share[i]);
        t.exponent[i] = p.phis[i] / t.column[i] + p.rlnsp[i];
        flags |= not_finite_bit(t.column[i]) | not_finite_bit(t.exponent[i]);
    }
    return flags;
}

// The first point of a block at which the formula broke down: an
// overflow, a division by zero or an operation without a number leaves a
// non-finite column term, exponent or result. The first two are looked at
// as well as the result: an overflowing column term vanishes in the
// quotient, and a negative geopotential over a zero column term gives a
// pressure of 0.
std::size_t first_unsound(const Terms& t, const double* result, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        if (!std::isfinite(t.column[i]) || !std::isfinite(t.exponent[i]) ||
            !std::isfinite(result[i]))
            return i;
    return count;
}

// Reduces one block in place; returns the index in the block of its first
// unsound point, or `count` when all are sound.
template <class Count>
std::size_t reduce_block(double lapse_to_ground, const Points& p, Count count) {
    Terms t;
    std::uint64_t flags = exponents(lapse_to_ground, p, t, count);
    exponentials(std::span<const double>(t.exponent.data(), count),
                 std::span<double>(p.pmsl, count));
    for (std::size_t i = 0; i < count; ++i) flags |= not_finite_bit(p.pmsl[i]);
    return flags >> 63 ? first_unsound(t, p.pmsl, count) : count;
}

void shares(double gam, const double* phis, double* share, std::size_t count) {
    const double half_gam = gam * 0.5;
    for (std::size_t i = 0; i < count; ++i) share[i] = (half_gam * phis[i]) / grav;
}

// Walks the n points in blocks: body(first, count) with count a constant
// for every whole block; returns the first unsound point that the blocks
// report, or -1.
template <class Body>
std::int64_t first_bad_of_blocks(std::size_t n, Body&& body) {
    std::int64_t first_bad = -1;
    for (std::size_t first = 0; first < n; first += block) {
        const std::size_t count = std::min(block, n - first);
        const std::size_t bad = count == block ? body(first, Block{}) : body(first, count);
        if (bad < count && first_bad < 0) first_bad = static_cast<std::int64_t>(first + bad);
    }
    return first_bad;
}

// Both products are the same at every point; computing them once keeps
// every rounding of the formula.
double lapse_to_ground_of(double gam, double siglow) { return (gam * 8000.0) * (1.0 - siglow); }

}  // namespace

void column_shares(std::span<double> share, std::span<const double> phis, double gam) {
    shares(gam, phis.data(), share.data(), std::min(share.size(), phis.size()));
}

WIDEST_LANES std::int64_t reduce_to_sea_level(std::span<double> pmsl, std::span<const double> rlnsp,
                                              std::span<const double> phis,
                                              std::span<const double> share, double gam,
                                              double siglow) {
    const double lapse_to_ground = lapse_to_ground_of(gam, siglow);
    const std::size_t n = std::min({pmsl.size(), rlnsp.size(), phis.size(), share.size()});
    return first_bad_of_blocks(n, [&](std::size_t first, auto count) {
        const Points p{pmsl.data() + first, rlnsp.data() + first, phis.data() + first,
                       share.data() + first};
        return reduce_block(lapse_to_ground, p, count);
    });
}

WIDEST_LANES std::int64_t reduce_to_sea_level(std::span<double> pmsl, std::span<const double> rlnsp,
                                              std::span<const double> phis, double gam,
                                              double siglow) {
    const double lapse_to_ground = lapse_to_ground_of(gam, siglow);
    const std::size_t n = std::min({pmsl.size(), rlnsp.size(), phis.size()});
    return first_bad_of_blocks(n, [&](std::size_t first, auto count) {
        std::array<double, block> share;
        shares(gam, phis.data() + first, share.data(), count);
        const Points p{pmsl.data() + first, rlnsp.data() + first, phis.data() + first,
                       share.data()};
        return reduce_block(lapse_to_ground, p, count);
    });
}
