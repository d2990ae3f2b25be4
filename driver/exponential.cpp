// The table-driven exponential and its loop over many points.
//
// x = k ln2/128 + r with k the nearest integer to x 128/ln2 and |r| <= ln2/256
// (to 2^-79: ln2/128 in two parts, the first of 36 bits, so k times it and x
// less that are exact for |k| < 2^17). Then
//   e^x = 2^(k div 128) * 2^(j/128) * e^r,  j = k mod 128,
// with 2^(j/128) = lead + tail from the table (lead of 27 bits) and
// e^r = 1 + rh + rl + rh^2 (1/2 + rh/6 + ... + rh^4/720), the Taylor series
// cut after r^6 (the rest is below 2^-71.9). rh is split into a part a of
// 26 bits and b, so that lead * a is exact and lead + lead * a is a pair of
// doubles without error. The other terms, all below 2^-16, add an error of
// at most 16 units of 2^-71, half the bound 2^-66 that the rounding test
// allows for: the result is hi + lo, and unless hi + lo - 2^-66 and
// hi + lo + 2^-66 round to the same double the exact evaluation decides.
//
// Points are taken 8, 4 or 2 at a time, by the widest instruction set the
// processor has (AVX-512, AVX2, or the SSE2 of every x86-64); the lanes
// compute the same operations, so the choice never changes a bit.
#include "driver/exponential.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "driver/exponential_lanes.h"

namespace {

using exponential_lanes::fast_chunk;
using exponential_lanes::fast_lanes;
using exponential_lanes::LaneTable;

constexpr std::size_t chunk = 256;

void fast_chunk_sse2(const double* x, double* result, std::uint64_t* unsure, std::size_t n) {
    fast_chunk<2, LaneTable<2>>(x, result, unsure, n);
}

#if defined(__x86_64__)
constexpr std::size_t widest = 8;
#else
constexpr std::size_t widest = 2;
#endif
using Unsure = std::array<std::uint64_t, chunk + widest>;

using ChunkFunction = void (*)(const double*, double*, std::uint64_t*, std::size_t);

using exponential_paths::Width;

Width widest_supported() {
#if defined(__x86_64__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq"))
        return Width::avx512;
    if (__builtin_cpu_supports("avx2")) return Width::avx2;
#endif
    return Width::sse2;
}

ChunkFunction chunk_function(Width width) {
#if defined(__x86_64__)
    if (width == Width::avx512) return exponential_lanes::fast_chunk_avx512;
    if (width == Width::avx2) return exponential_lanes::fast_chunk_avx2;
#endif
    return fast_chunk_sse2;
}

// One chunk of at most `chunk` points: the fast values, then the exact
// evaluation of the points whose rounding was not sure. The points past
// the last whole group of `widest` go through the lanes padded with zeros.
// The fast values are kept apart until the end: x and result may be the
// same points.
void exponentials_of_chunk(ChunkFunction fast, const double* x, double* result, std::size_t n) {
    std::array<double, chunk + widest> value{};
    std::array<double, widest> tail{};
    Unsure unsure;
    const std::size_t whole = n - n % widest;
    fast(x, value.data(), unsure.data(), whole);
    if (whole < n) {
        std::copy(x + whole, x + n, tail.begin());
        fast(tail.data(), value.data() + whole, unsure.data() + whole, widest);
    }
    std::uint64_t any_unsure = 0;
    for (std::size_t i = 0; i < n; ++i) any_unsure |= unsure[i];
    if (any_unsure) {
        for (std::size_t i = 0; i < n; ++i)
            if (unsure[i]) value[i] = exponential_paths::exact_exponential(x[i]);
    }
    std::copy(value.begin(), value.begin() + static_cast<std::ptrdiff_t>(n), result);
}

}  // namespace

namespace exponential_paths {

bool fast_exponential(double x, double& result) {
    std::array<double, 2> in{x, 0.0}, out;
    std::array<std::uint64_t, 2> unsure;
    fast_lanes<2, LaneTable<2>>(in.data(), out.data(), unsure.data());
    result = out[0];
    return !unsure[0];
}

FastParts fast_exponential_parts(double x) {
    const bool in_range =
        x >= exponential_lanes::lowest_fast && x <= exponential_lanes::highest_fast;
    typename exponential_lanes::Lanes<2>::D v = {in_range ? x : 0.0, 0.0};
    exponential_lanes::Parts<2> p;
    exponential_lanes::evaluate<2, exponential_lanes::LaneTable<2>>(v, p);
    return {p.hi[0], p.lo[0], static_cast<int>(p.scale_bits[0] >> 52) - 1023};
}

bool supported(Width width) {
    if (width == Width::sse2) return true;
    const Width widest = widest_supported();
    return width == widest || (width == Width::avx2 && widest == Width::avx512);
}

Width widest_width() {
    static const Width widest = widest_supported();
    return widest;
}

void exponentials(std::span<const double> x, std::span<double> result, Width width) {
    const ChunkFunction fast = chunk_function(width);
    const std::size_t n = std::min(x.size(), result.size());
    for (std::size_t first = 0; first < n; first += chunk)
        exponentials_of_chunk(fast, x.data() + first, result.data() + first,
                              std::min(chunk, n - first));
}

}  // namespace exponential_paths

double exponential(double x) {
    double result;
    return exponential_paths::fast_exponential(x, result) ? result
                                                          : exponential_paths::exact_exponential(x);
}

void exponentials(std::span<const double> x, std::span<double> result) {
    exponential_paths::exponentials(x, result, exponential_paths::widest_width());
}
