#include "packing/detail.h"
#include "packing/ieee_words.h"
#include "packing/packing.h"

namespace toolkit {

using namespace ieee_words;

// One value into its stored IEEE word: one 64-bit word, or two 32-bit words
// on hosts with 32-bit integer words. A word array too short for it is
// left alone.
void encodr2(std::span<std::int64_t> ieeef, double x) {
    if (!host_reals_are_ieee())
        packing_detail::end_with_line("0 *** ERROR *** ENCODR2: UNKNOWN MACHINE FORMAT.");
    if (!words_are_32bit()) {
        if (ieeef.empty()) return;
        ieeef[0] =
            static_cast<std::int64_t>(without_negative_zero(std::bit_cast<std::uint64_t>(x)));
        return;
    }
    if (ieeef.size() < 2) return;
    if (reals_are_64bit()) {
        std::array<std::uint32_t, 2> w = memory_words(x);
        if (is_negative_zero_pair(w)) w = {0, 0};
        ieeef[0] = w[0];
        ieeef[1] = w[1];
    } else {
        const Halves h = widen32(single_pattern(x));
        ieeef[0] = h.hi;
        ieeef[1] = h.lo;
    }
}

}  // namespace toolkit
