/*
 * Repacks the two halves of a double as a single-precision pattern, cutting the fraction without
 * rounding.
 */
#include "packing/ieee_words.h"

namespace toolkit {

namespace ieee_words {

std::optional<std::uint32_t> narrow32(Halves stored) {
    if (stored.hi == 0 && stored.lo == 0) return 0;
    // 896 is 1023 - 127, the difference between the exponent biases.
    const std::int64_t iexp = static_cast<std::int64_t>((stored.hi >> 20) & 0x7FFu) - 896;
    if (iexp > 255) return std::nullopt;
    if (iexp < 0) return 0;
    return (stored.hi & sign_bit32) | static_cast<std::uint32_t>(iexp) << 23 |
           (stored.hi & 0xFFFFFu) << 3 | stored.lo >> 29;
}

}  // namespace ieee_words

}  // namespace toolkit
