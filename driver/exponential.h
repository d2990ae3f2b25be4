// The exponential of the reduction: e^x rounded to the nearest double (ties
// to even) for every double x, the same bits on every IEEE binary64 host,
// whatever the processor, compiler or optimisation. It calls no exp of the
// C library and needs no fused multiply-add.
//
// NaN gives NaN, +Inf +Inf, -Inf +0, exp(+-0) = 1; an argument above
// ln(DBL_MAX) (709.78...) whose result rounds past DBL_MAX gives +Inf, and
// results below DBL_MIN fall gradually through the subnormals to +0.
// No floating-point exception is raised beyond what the operations on
// ordinary numbers raise (inexact, and underflow in the exact evaluation).
#pragma once

#include <cstddef>
#include <span>

// e^x, correctly rounded.
double exponential(double x);

// result[i] = exponential(x[i]) for as many points as both spans hold; the
// two may be the same span. Evaluates several points at a time.
void exponentials(std::span<const double> x, std::span<double> result);

namespace exponential_paths {

// The table-driven evaluation of e^x for -707 <= x <= 709 (its result is
// then a normal number): true with `result` the correctly rounded e^x when
// its error bound keeps it clear of a rounding boundary; false, leaving
// `result` unspecified, when it cannot tell (about one argument in 8000)
// or x lies outside that range.
bool fast_exponential(double x, double& result);

// The same value as the table-driven evaluation would round, before its
// rounding, as hi + lo with |lo| <= ulp(hi) / 2, and the power of two that
// scales it: e^x = (hi + lo) * 2^scale_exponent to within fast_error_bound
// * 2^scale_exponent (for -707 <= x <= 709).
struct FastParts {
    double hi, lo;
    int scale_exponent;
};
FastParts fast_exponential_parts(double x);
inline constexpr double fast_error_bound = 0x1p-66;

// The instruction sets that carry the table-driven evaluation: 2, 4 or 8
// points at a time. Every one gives the same bits.
enum class Width { sse2, avx2, avx512 };
bool supported(Width width);  // whether this processor has it
Width widest_width();         // the one exponentials() takes

// exponentials() with the table-driven evaluation on a given width (one
// that is supported).
void exponentials(std::span<const double> x, std::span<double> result, Width width);

// e^x by exact integer arithmetic in words of 64 bits, with as many
// words as its rounding needs: correctly rounded for every x.
double exact_exponential(double x);

// One try of it with `words` words of fraction (taken as 2 to 15): e^x
// rounded from it, and whether its error bound leaves that rounding sure.
// Arguments it settles without words (|x| < 2^-54, x < -745.2, x > 709.8,
// NaN) give exact_exponential(x), sure.
double exact_exponential_in_words(double x, std::size_t words, bool& sure);

}  // namespace exponential_paths
