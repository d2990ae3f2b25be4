/*
 * Spreads a single-precision pattern over the two halves of a double; both zeros become positive
 * zero.
 */
#include "packing/ieee_words.h"

namespace toolkit {

namespace ieee_words {

Halves widen32(std::uint32_t single) {
    if (single == 0 || single == sign_bit32) return {0, 0};
    const std::uint32_t sign = single & sign_bit32;
    const std::uint32_t exponent = (single >> 23) & 0xFFu;
    const std::uint32_t fraction = single & 0x7FFFFFu;
    // The fraction's low three bits start the lower half.
    return {sign | (exponent + 896) << 20 | fraction >> 3, (fraction & 7u) << 29};
}

}  // namespace ieee_words

}  // namespace toolkit
