#include <algorithm>

#include "packing/detail.h"
#include "packing/ieee_words.h"
#include "packing/packing.h"

namespace toolkit {

namespace {

using namespace ieee_words;

// 64-bit words: the real's own bit pattern, negative zero stored as 0.
void pack_words64(std::span<const double> lcm, std::span<std::int64_t> ieeef) {
    packing_detail::in_blocks<256>(
        static_cast<std::int64_t>(lcm.size()), [&](std::int64_t first, auto count) {
            const double* in = lcm.data() + first;
            std::int64_t* out = ieeef.data() + first;
            for (std::int64_t i = 0; i < count; ++i)
                out[i] = static_cast<std::int64_t>(
                    without_negative_zero(std::bit_cast<std::uint64_t>(in[i])));
        });
}

// 32-bit words and 32-bit reals: each value widened, high-order half first.
void widen_all(std::span<const double> lcm, std::span<std::int64_t> ieeef) {
    for (std::size_t i = 0; i < lcm.size(); ++i) {
        const Halves h = widen32(single_pattern(lcm[i]));
        ieeef[2 * i] = h.hi;
        ieeef[2 * i + 1] = h.lo;
    }
}

// 32-bit words and 64-bit reals: the two words of each real in memory
// order, negative zero stored as two zero words.
void copy_pairs(std::span<const double> lcm, std::span<std::int64_t> ieeef) {
    for (std::size_t i = 0; i < lcm.size(); ++i) {
        std::array<std::uint32_t, 2> w = memory_words(lcm[i]);
        if (is_negative_zero_pair(w)) w = {0, 0};
        ieeef[2 * i] = w[0];
        ieeef[2 * i + 1] = w[1];
    }
}

}  // namespace

void ieeepk(std::int64_t nwds, std::span<const double> lcm, std::span<std::int64_t> ieeef) {
    if (!host_reals_are_ieee())
        packing_detail::end_with_line("0 *** ERROR *** IEEEPK: UNKNOWN MACHINE FORMAT.");
    // Only the values that both arrays have room for are converted.
    const std::size_t per_value = words_are_32bit() ? 2 : 1;
    const std::size_t n = std::min({static_cast<std::size_t>(std::max<std::int64_t>(nwds, 0)),
                                    lcm.size(), ieeef.size() / per_value});
    const std::span<const double> values = lcm.first(n);
    if (!words_are_32bit())
        pack_words64(values, ieeef);
    else if (reals_are_64bit())
        copy_pairs(values, ieeef);
    else
        widen_all(values, ieeef);
}

}  // namespace toolkit
