// e^x by exact integer arithmetic: numbers in fixed point, a word of 64 bits
// for the whole part and `f` words for the fraction, every operation
// truncated (an error below one unit of the last word, 2^(-64 f)).
//
// x = k ln2 + r with 0 <= r < ln2 (k = floor(x / ln2), ln2 to f words), e^r
// by its Taylor series, summed until a term vanishes. Each term is within
// three units; r is within |k| + 2 units, which e^r < 2 doubles: in all
// well below the bound of 2^13 units that the rounding allows for. When the
// value lies within that bound of a point halfway between two doubles the
// evaluation starts again with more words: e^x of a double other than 0 is
// never such a point (it is transcendental), so the words needed are
// bounded; 7 words settle every double tried.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

#include "driver/exponential.h"
#include "driver/exponential_constants.h"

namespace {

constexpr std::size_t most_words = 15;
using Words = std::array<std::uint64_t, most_words + 1>;
constexpr std::uint64_t error_bound_units = 1u << 13;

// The 128-bit product of two words, high and low.
void multiply_words(std::uint64_t a, std::uint64_t b, std::uint64_t& high, std::uint64_t& low) {
    const std::uint64_t a0 = a & 0xFFFFFFFFu, a1 = a >> 32, b0 = b & 0xFFFFFFFFu, b1 = b >> 32;
    const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const std::uint64_t middle = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
    low = (middle << 32) | (p00 & 0xFFFFFFFFu);
    high = p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32);
}

// A fixed-point number: w[0] the whole part, w[i] weighs 2^(-64 i).
struct Fixed {
    Words w{};
};

void add(Fixed& a, const Fixed& b, std::size_t f) {
    std::uint64_t carry = 0;
    for (std::size_t i = f + 1; i-- > 0;) {
        const std::uint64_t s = a.w[i] + b.w[i];
        const std::uint64_t t = s + carry;
        carry = (s < b.w[i]) + (t < s);
        a.w[i] = t;
    }
}

// a - b for a >= b.
void subtract(Fixed& a, const Fixed& b, std::size_t f) {
    std::uint64_t borrow = 0;
    for (std::size_t i = f + 1; i-- > 0;) {
        const std::uint64_t d = a.w[i] - b.w[i];
        const std::uint64_t e = d - borrow;
        borrow = (a.w[i] < b.w[i]) + (d < borrow);
        a.w[i] = e;
    }
}

bool less(const Fixed& a, const Fixed& b, std::size_t f) {
    for (std::size_t i = 0; i <= f; ++i)
        if (a.w[i] != b.w[i]) return a.w[i] < b.w[i];
    return false;
}

bool is_zero(const Fixed& a, std::size_t f) {
    for (std::size_t i = 0; i <= f; ++i)
        if (a.w[i] != 0) return false;
    return true;
}

// a * b truncated to f words, for products whose whole part fits a word.
Fixed multiply(const Fixed& a, const Fixed& b, std::size_t f) {
    std::array<std::uint64_t, 2 * (most_words + 1)> p{};  // least significant first
    for (std::size_t i = 0; i <= f; ++i) {
        std::uint64_t carry = 0;
        for (std::size_t j = 0; j <= f; ++j) {
            std::uint64_t high, low;
            multiply_words(a.w[f - i], b.w[f - j], high, low);
            const std::uint64_t s = p[i + j] + low;
            const std::uint64_t t = s + carry;
            carry = high + (s < low) + (t < s);
            p[i + j] = t;
        }
        p[i + f + 1] = carry;
    }
    Fixed r;
    for (std::size_t i = 0; i <= f; ++i) r.w[i] = p[2 * f - i];
    return r;
}

// a / n truncated, for 0 < n < 2^32.
void divide(Fixed& a, std::uint64_t n, std::size_t f) {
    std::uint64_t remainder = 0;
    for (std::size_t i = 0; i <= f; ++i) {
        const std::uint64_t upper = remainder << 32 | a.w[i] >> 32;
        remainder = upper % n;
        const std::uint64_t lower = remainder << 32 | (a.w[i] & 0xFFFFFFFFu);
        remainder = lower % n;
        a.w[i] = (upper / n) << 32 | lower / n;
    }
}

// a * n, for products whose whole part fits a word.
Fixed multiply(const Fixed& a, std::uint64_t n, std::size_t f) {
    Fixed r;
    std::uint64_t carry = 0;
    for (std::size_t i = f + 1; i-- > 0;) {
        std::uint64_t high, low;
        multiply_words(a.w[i], n, high, low);
        r.w[i] = low + carry;
        carry = high + (r.w[i] < low);
    }
    return r;
}

Fixed ln2_of(std::size_t f) {
    Fixed r;
    for (std::size_t i = 1; i <= f; ++i) r.w[i] = exponential_constants::ln2_words[i - 1];
    return r;
}

// |x| exactly, for 2^-54 <= |x| < 2^10.
Fixed magnitude_of(double x) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
    const int exponent = static_cast<int>((bits >> 52) & 0x7FFu) - 1075;
    const std::uint64_t mantissa = (bits & 0xFFFFFFFFFFFFFu) | 0x10000000000000u;
    Fixed r;
    for (int i = 0; i < 53; ++i) {
        if (!(mantissa >> i & 1u)) continue;
        const int weight = i + exponent;  // the bit weighs 2^weight
        if (weight >= 0) {
            r.w[0] |= std::uint64_t{1} << weight;
        } else {
            const int below = -weight - 1;  // bits below the binary point, from 0
            r.w[1 + static_cast<std::size_t>(below / 64)] |= std::uint64_t{1} << (63 - below % 64);
        }
    }
    return r;
}

// e^r for 0 <= r < 1 by its Taylor series.
Fixed exp_series(const Fixed& r, std::size_t f) {
    Fixed sum, term;
    sum.w[0] = term.w[0] = 1;
    for (std::uint64_t n = 1; !is_zero(term, f); ++n) {
        term = multiply(term, r, f);
        divide(term, n, f);
        add(sum, term, f);
    }
    return sum;
}

// r = |x| - k ln2 (x > 0) or k ln2 - |x| (x < 0) in [0, ln2), and k signed
// so that e^x = 2^k e^r.
Fixed reduced_argument(double x, std::size_t f, std::int64_t& k) {
    const Fixed ln2 = ln2_of(f);
    const Fixed magnitude = magnitude_of(x);
    const double estimate = std::fabs(x) * 1.4426950408889634;
    if (x > 0) {
        std::int64_t n = static_cast<std::int64_t>(std::floor(estimate));
        Fixed whole = multiply(ln2, static_cast<std::uint64_t>(n), f);
        for (; less(magnitude, whole, f); --n) subtract(whole, ln2, f);
        Fixed r = magnitude;
        subtract(r, whole, f);
        for (; !less(r, ln2, f); ++n) subtract(r, ln2, f);
        k = n;
        return r;
    }
    std::int64_t n = static_cast<std::int64_t>(std::ceil(estimate));
    Fixed whole = multiply(ln2, static_cast<std::uint64_t>(n), f);
    for (; less(whole, magnitude, f); ++n) add(whole, ln2, f);
    Fixed r = whole;
    subtract(r, magnitude, f);
    for (; !less(r, ln2, f); --n) subtract(r, ln2, f);
    k = -n;
    return r;
}

// Bit b of the number's f + 1 words read as one integer.
bool bit_of(const Fixed& v, std::size_t f, std::size_t b) {
    return v.w[f - b / 64] >> (b % 64) & 1u;
}

// Whether the number made of the low `count` bits (complemented when
// `ones`) is at most `bound`, for count >= 64.
bool low_bits_at_most(const Fixed& v, std::size_t f, std::size_t count, bool ones,
                      std::uint64_t bound) {
    for (std::size_t q = 0; 64 * q < count; ++q) {
        const std::size_t here = count - 64 * q;
        const std::uint64_t mask = here >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << here) - 1;
        const std::uint64_t word = (ones ? ~v.w[f - q] : v.w[f - q]) & mask;
        if (q == 0 ? word > bound : word != 0) return false;
    }
    return true;
}

struct Rounded {
    double value;
    bool sure;
};

// s * 2^k to the nearest double, s near [1, 2) and within the error bound.
Rounded round_scaled(Fixed s, std::int64_t k, std::size_t f) {
    if (s.w[0] >= 2) {
        for (std::size_t i = f; i > 0; --i) s.w[i] = s.w[i] >> 1 | s.w[i - 1] << 63;
        s.w[0] >>= 1;
        ++k;
    } else if (s.w[0] == 0) {
        for (std::size_t i = 0; i < f; ++i) s.w[i] = s.w[i] << 1 | s.w[i + 1] >> 63;
        s.w[f] <<= 1;
        --k;
    }
    // Bits of the fraction the double keeps: fewer below the normal range.
    const std::int64_t kept = k >= -1022 ? 52 : 1074 + k;
    if (kept < -1) return {0.0, true};
    const std::size_t below = 64 * f - static_cast<std::size_t>(kept) - 1;  // the rounding bit
    const bool round_up = bit_of(s, f, below);
    const bool near_half = low_bits_at_most(s, f, below, !round_up, 2 * error_bound_units);
    std::uint64_t m = 0;
    for (std::int64_t i = 0; i <= kept; ++i)
        m |= std::uint64_t{bit_of(s, f, below + 1 + static_cast<std::size_t>(i))} << i;
    m += round_up;
    return {std::ldexp(static_cast<double>(m), static_cast<int>(k - kept)), !near_half};
}

}  // namespace

namespace exponential_paths {

double exact_exponential_in_words(double x, std::size_t words, bool& sure) {
    if (!(std::fabs(x) >= 0x1p-54 && x >= -745.2 && x <= 709.8)) {
        sure = true;
        return exact_exponential(x);  // a value it gives before any words
    }
    words = std::clamp(words, std::size_t{2}, most_words);
    std::int64_t k;
    const Fixed r = reduced_argument(x, words, k);
    const Rounded result = round_scaled(exp_series(r, words), k, words);
    sure = result.sure;
    return result.value;
}

double exact_exponential(double x) {
    if (std::isnan(x)) return x + x;
    if (x > 709.8) return HUGE_VAL;  // e^709.8 > DBL_MAX + ulp / 2
    if (x < -745.2) return 0.0;      // e^-745.2 < 2^-1075, half the least subnormal
    if (std::fabs(x) < 0x1p-54) return 1.0;
    double value = 0;
    for (const std::size_t words : {std::size_t{3}, std::size_t{7}, most_words}) {
        bool sure;
        value = exact_exponential_in_words(x, words, sure);
        if (sure) break;
    }
    return value;
}

}  // namespace exponential_paths
