// Shared by the IEEE routines: the host recognition, the negative-zero
// patterns, and the conversions of one value between the host's reals and
// the stored IEEE word on hosts with 32-bit integer words.
//
// On such hosts an IEEE word is two 32-bit integer words; each is held here
// in the low 32 bits of one array element.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>

#include "packing/records.h"

namespace toolkit {

namespace ieee_words {

inline constexpr std::uint32_t sign_bit32 = 0x80000000u;

// The word with negative zero replaced by the all-zero word, every other
// word unchanged. Shifting out the sign leaves 0 only for a zero of either
// sign, and m | -m has its top bit set exactly when m is not 0; integer
// operations only, so that no pattern (a signalling NaN among them) raises
// a floating-point exception, and the loops over it are vectorised.
inline std::uint64_t without_negative_zero(std::uint64_t w) {
    const std::uint64_t magnitude = w << 1;
    const std::uint64_t nonzero = (magnitude | (0 - magnitude)) >> 63;
    return w & (0 - nonzero);
}

// The host's reals are IEEE when the high-order 32 bits of the real root 2
// are 3FF6A09E (1073127582).
inline bool host_reals_are_ieee() {
    return std::bit_cast<std::uint64_t>(1.4142135623730951) >> 32 == 1073127582u;
}

// The integer word is 32 bits wide only when the descriptor says so.
inline bool words_are_32bit() { return machine_descriptor().machine == 2; }
// On such a host a real spans two integer words (64-bit reals) or one
// (32-bit reals).
inline bool reals_are_64bit() { return machine_descriptor().intsize == 2; }

// The 32-bit integer word held in one array element.
inline std::uint32_t word32(std::int64_t element) { return static_cast<std::uint32_t>(element); }

// A stored IEEE word as its high-order half (sign, exponent, top 20
// fraction bits) and its low-order half.
struct Halves {
    std::uint32_t hi;
    std::uint32_t lo;
};

// Widening of a single-format pattern: the exponent field is re-biased by
// 896 and the fraction extended with zeros; zero of either sign gives the
// all-zero word. Subnormal, infinite and NaN patterns are re-biased like
// any other.
Halves widen32(std::uint32_t single);

// Narrowing of a stored word to a single-format pattern: the fraction is
// truncated to its top 23 bits, magnitudes below 2^-127 give 0, and
// magnitudes of 2^129 and above do not fit (no value).
std::optional<std::uint32_t> narrow32(Halves stored);

// A host with 32-bit reals holds a value as the single-format real nearest
// to it; these give that pattern for a 64-bit real and back.
inline std::uint32_t single_pattern(double x) {
    return std::bit_cast<std::uint32_t>(static_cast<float>(x));
}
inline double single_value(std::uint32_t pattern) {
    return static_cast<double>(std::bit_cast<float>(pattern));
}

// A host with 32-bit words and 64-bit reals holds a real as two integer
// words in its own memory order.
inline std::array<std::uint32_t, 2> memory_words(double x) {
    std::array<std::uint32_t, 2> w;
    std::memcpy(w.data(), &x, sizeof x);
    return w;
}
inline double from_memory_words(std::array<std::uint32_t, 2> w) {
    double x;
    std::memcpy(&x, w.data(), sizeof x);
    return x;
}
// The pair of integer words of the real -0.0 on such a host.
inline bool is_negative_zero_pair(std::array<std::uint32_t, 2> w) {
    return w == memory_words(-0.0);
}

}  // namespace ieee_words

}  // namespace toolkit
