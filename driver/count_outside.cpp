#include "driver/count_outside.h"

#include <algorithm>
#include <bit>
#include <type_traits>

#include "packing/widest_lanes.h"

namespace {

// The fields are looked at a block of values at a time, in a loop with a
// fixed trip count and no branch, so that the compiler takes several values
// at once: the look costs a small part of the reduction of the same points.
constexpr std::size_t block = 256;
using Block = std::integral_constant<std::size_t, block>;

// The bit patterns of positive doubles are ordered as their values, and
// those of +infinity and of the positive NaNs above every finite one. So
// with both bounds positive, a value lies outside the range exactly when its
// sign bit is set (a negative value, -0, a negative NaN) or when one of the
// differences of patterns u - lo and hi - u, of two numbers below 2^63, is
// negative: bit 63 of the three together.
struct Bits {
    std::uint64_t lo, hi;
    explicit Bits(Range r)
        : lo(std::bit_cast<std::uint64_t>(r.lo)), hi(std::bit_cast<std::uint64_t>(r.hi)) {}
};

inline std::uint64_t outside_bits(double x, Bits r) {
    const std::uint64_t u = std::bit_cast<std::uint64_t>(x);
    return u | (u - r.lo) | (r.hi - u);
}

template <class Count>
void flag_block(const double* a, Bits ra, const double* b, Bits rb, Count count, std::uint64_t& fa,
                std::uint64_t& fb) {
    for (std::size_t i = 0; i < count; ++i) {
        fa |= outside_bits(a[i], ra);
        fb |= outside_bits(b[i], rb);
    }
}

template <class Count>
void flag_block(const double* a, Bits ra, Count count, std::uint64_t& fa) {
    for (std::size_t i = 0; i < count; ++i) fa |= outside_bits(a[i], ra);
}

bool outside(double x, Range r) { return !(x >= r.lo && x <= r.hi); }

}  // namespace

Outside count_outside(std::span<const double> v, Range range) {
    Outside out;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (!outside(v[i], range)) continue;
        if (out.count++ == 0) out.first = static_cast<std::int64_t>(i);
    }
    return out;
}

// The quick looks are made in the widest lanes the processor has: in the
// two-lane form of the build's baseline they took a twelfth of a run's time
// on a cached case.
WIDEST_LANES bool any_outside(std::span<const double> v, Range range) {
    const Bits bits(range);
    std::uint64_t flags = 0;
    std::size_t first = 0;
    for (; v.size() - first >= block; first += block)
        flag_block(v.data() + first, bits, Block{}, flags);
    flag_block(v.data() + first, bits, v.size() - first, flags);
    return (flags >> 63) != 0;
}

WIDEST_LANES Flagged any_outside(std::span<const double> a, Range ra, std::span<const double> b,
                                 Range rb) {
    const Bits ba(ra), bb(rb);
    std::uint64_t fa = 0, fb = 0;
    const std::size_t both = std::min(a.size(), b.size());
    for (std::size_t first = 0; first < both; first += block) {
        const std::size_t count = std::min(block, both - first);
        if (count == block)
            flag_block(a.data() + first, ba, b.data() + first, bb, Block{}, fa, fb);
        else
            flag_block(a.data() + first, ba, b.data() + first, bb, count, fa, fb);
    }
    // What one field has beyond the other.
    flag_block(a.data() + both, ba, a.size() - both, fa);
    flag_block(b.data() + both, bb, b.size() - both, fb);
    return {(fa >> 63) != 0, (fb >> 63) != 0};
}
