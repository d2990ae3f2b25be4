// The table-driven exponential on W points at once (see driver/exponential.cpp
// for the method and its error bound). Every lane goes through the same
// IEEE operations in the same order, so the width, and the instruction set
// that carries it, never changes a result. For driver/exponential*.cpp
// only: each of those files is compiled for an instruction set of its own,
// so what this header defines has internal linkage, a copy in each.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "driver/exponential.h"
#include "driver/exponential_constants.h"

namespace exponential_lanes {

// The chunk loops of the wider instruction sets (driver/exponential_avx2.cpp,
// driver/exponential_avx512.cpp): fast values of n points, n a multiple of
// the width, and 1 in unsure[i] where the exact evaluation has to decide.
void fast_chunk_avx2(const double* x, double* result, std::uint64_t* unsure, std::size_t n);
void fast_chunk_avx512(const double* x, double* result, std::uint64_t* unsure, std::size_t n);

namespace {

template <std::size_t W>
struct Lanes {
    using D [[gnu::vector_size(8 * W)]] = double;
    using U [[gnu::vector_size(8 * W)]] = std::uint64_t;
    using S [[gnu::vector_size(8 * W)]] = std::int64_t;
};

inline constexpr double lowest_fast = -707.0;
inline constexpr double highest_fast = 709.0;
inline constexpr double error_bound = exponential_paths::fast_error_bound;

// The sum hi + lo before rounding, and the bit pattern of the power of two
// that scales it, of W points.
template <std::size_t W>
struct Parts {
    typename Lanes<W>::D hi, lo;
    typename Lanes<W>::U scale_bits;
};

// The table entries of W indices, one lane at a time.
template <std::size_t W>
struct LaneTable {
    [[gnu::always_inline]] static void load(const typename Lanes<W>::U& j,
                                            typename Lanes<W>::D& lead,
                                            typename Lanes<W>::D& tail) {
#pragma GCC unroll 8
        for (std::size_t i = 0; i < W; ++i) {
            lead[i] = exponential_constants::powers_of_two_table[j[i]].lead;
            tail[i] = exponential_constants::powers_of_two_table[j[i]].tail;
        }
    }
};

// Adding it rounds a number below 2^51 in magnitude to an integer, which
// then stands in the low bits of the sum.
inline constexpr double integer_shifter = 0x1.8p52;
inline constexpr std::uint64_t shifter_bits = 0x4338000000000000u;
// The sign, the exponent and the first 25 stored bits of a double.
inline constexpr std::uint64_t lead_26_bits = 0xFFFFFFFFF8000000u;

// x = k ln2/128 + rh + rl (x in the fast range); the lanes' k as two's
// complement words.
template <std::size_t W>
[[gnu::always_inline]] inline void reduce(const typename Lanes<W>::D& x, typename Lanes<W>::U& k,
                                          typename Lanes<W>::D& rh, typename Lanes<W>::D& rl) {
    using namespace exponential_constants;
    using D = typename Lanes<W>::D;
    using U = typename Lanes<W>::U;
    const D t = x * steps_per_unit + integer_shifter;
    const D kd = t - integer_shifter;
    k = __builtin_bit_cast(U, t) - shifter_bits;
    const D r1 = x - kd * step_lead;
    const D r2 = kd * step_tail;
    rh = r1 - r2;
    // Exact when |r1| >= |r2|; otherwise |rh| < 2^-28 and the error of rl is
    // below 2^-80.
    rl = (r1 - rh) - r2;
}

template <std::size_t W, class Table>
[[gnu::always_inline]] inline void evaluate(const typename Lanes<W>::D& x, Parts<W>& p) {
    using namespace exponential_constants;
    using D = typename Lanes<W>::D;
    using U = typename Lanes<W>::U;
    U k;
    D rh, rl;
    reduce<W>(x, k, rh, rl);
    D lead, tail;
    Table::load(k & 127u, lead, tail);
    const U sign_fill = (k >> 63) * 0xFE00000000000000u;  // k div 128, rounded down
    const U power = ((k >> 7) | sign_fill) + 1023u;

    // rh cut to its leading 26 bits (a) and the rest (b, exact).
    const D a = __builtin_bit_cast(D, __builtin_bit_cast(U, rh) & lead_26_bits);
    const D b = rh - a;
    const D series =
        (rh * rh) *
        (0.5 + rh * (1.0 / 6.0 + rh * (1.0 / 24.0 + rh * (1.0 / 120.0 + rh * (1.0 / 720.0)))));
    const D e = rl + series;

    const D lead_a = lead * a;
    const D hi = lead + lead_a;
    const D hi_rest = (lead - hi) + lead_a;
    const D small = tail * (rh + e);
    const D lo = lead * e + (tail + (lead * b + (small + hi_rest)));
    const D sum = hi + lo;
    p = {sum, (hi - sum) + lo, power << 52};
}

// e^x of W points into `result`, and 1 in `unsure` where the rounding is
// not sure or x lies outside the fast range (0 elsewhere).
template <std::size_t W, class Table>
[[gnu::always_inline]] inline void fast_lanes(const double* x, double* result,
                                              std::uint64_t* unsure) {
    using D = typename Lanes<W>::D;
    using U = typename Lanes<W>::U;
    using S = typename Lanes<W>::S;
    D v;
    __builtin_memcpy(&v, x, sizeof v);
    const S in_range = (v >= lowest_fast) & (v <= highest_fast);
    const D kept =
        __builtin_bit_cast(D, __builtin_bit_cast(U, v) & __builtin_bit_cast(U, in_range));
    Parts<W> p;
    evaluate<W, Table>(kept, p);
    const D up = p.hi + (p.lo + error_bound);
    const D down = p.hi + (p.lo - error_bound);
    const S sure = (up == down) & in_range;
    const D value = p.hi * __builtin_bit_cast(D, p.scale_bits);
    const U not_sure = ~__builtin_bit_cast(U, sure) & 1u;
    __builtin_memcpy(result, &value, sizeof value);
    __builtin_memcpy(unsure, &not_sure, sizeof not_sure);
}

// The fast values of n points (n a multiple of W), with their unsure marks.
template <std::size_t W, class Table>
void fast_chunk(const double* x, double* result, std::uint64_t* unsure, std::size_t n) {
    for (std::size_t i = 0; i < n; i += W) fast_lanes<W, Table>(x + i, result + i, unsure + i);
}

}  // namespace
}  // namespace exponential_lanes
