#include "driver/count_outside.h"

#include <algorithm>
#include <bit>
#include <type_traits>

namespace {

// The field is looked at a block of values at a time, in a loop with a fixed
// trip count and no branch, so that the compiler takes several values at
// once: the check costs a small part of the reduction of the same points.
constexpr std::size_t block = 256;
using Block = std::integral_constant<std::size_t, block>;

// Bit 63 is set when the value is infinite or not a number (its exponent
// field is all ones, and adding one to it carries into bit 63).
inline std::uint64_t not_finite_bit(double v) {
    constexpr std::uint64_t exponent_field = 0x7FF0000000000000u;
    constexpr std::uint64_t exponent_one = 0x0010000000000000u;
    return (std::bit_cast<std::uint64_t>(v) & exponent_field) + exponent_one;
}

// Bit 63 set when a value of the block lies outside lo .. hi: v - lo or
// hi - v is then negative (a difference of two finite values has the sign
// of the exact difference, and is +0 when they are equal), or not a number.
template <class Count>
std::uint64_t outside_bit(const double* v, double lo, double hi, Count count) {
    std::uint64_t flags = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double above = v[i] - lo, below = hi - v[i];
        flags |= std::bit_cast<std::uint64_t>(above) | std::bit_cast<std::uint64_t>(below) |
                 not_finite_bit(above);
    }
    return flags >> 63;
}

bool any_outside(std::span<const double> v, double lo, double hi) {
    std::uint64_t flags = 0;
    for (std::size_t first = 0; first < v.size(); first += block) {
        const std::size_t count = std::min(block, v.size() - first);
        flags |= count == block ? outside_bit(v.data() + first, lo, hi, Block{})
                                : outside_bit(v.data() + first, lo, hi, count);
    }
    return flags != 0;
}

bool outside(double x, double lo, double hi) { return !(x >= lo && x <= hi); }

}  // namespace

Outside count_outside(std::span<const double> v, double lo, double hi) {
    // A field within the range, the common case, is looked at once; only
    // one with values outside it is counted.
    Outside out;
    if (!any_outside(v, lo, hi)) return out;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (!outside(v[i], lo, hi)) continue;
        if (out.count++ == 0) out.first = static_cast<std::int64_t>(i);
    }
    return out;
}
