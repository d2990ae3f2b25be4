#include <algorithm>

#include "packing/detail.h"
#include "packing/ieee_words.h"
#include "packing/packing.h"

namespace toolkit {

namespace {

using namespace ieee_words;

// 64-bit words: negative-zero words are set to 0 in the stored array, then
// every word is taken as the real's bit pattern.
void unpack_words64(std::span<double> lcm, std::span<std::int64_t> ieeef) {
    packing_detail::in_blocks<256>(
        static_cast<std::int64_t>(lcm.size()), [&](std::int64_t first, auto count) {
            std::int64_t* stored = ieeef.data() + first;
            double* out = lcm.data() + first;
            for (std::int64_t i = 0; i < count; ++i)
                stored[i] = static_cast<std::int64_t>(
                    without_negative_zero(static_cast<std::uint64_t>(stored[i])));
            for (std::int64_t i = 0; i < count; ++i) out[i] = std::bit_cast<double>(stored[i]);
        });
}

// 32-bit words and 32-bit reals: each stored pair, negative zero first
// cleared in place, narrowed; a value too large ends the run at once.
void narrow_all(std::span<double> lcm, std::span<std::int64_t> ieeef) {
    for (std::size_t i = 0; i < lcm.size(); ++i) {
        Halves h{word32(ieeef[2 * i]), word32(ieeef[2 * i + 1])};
        if (h.hi == sign_bit32 && h.lo == 0) {
            ieeef[2 * i] = ieeef[2 * i + 1] = 0;
            h = {0, 0};
        }
        const std::optional<std::uint32_t> single = narrow32(h);
        if (!single) packing_detail::end_with_line("0 *** ERROR *** IEEEUP: IEEE 32-BIT OVERFLOW.");
        lcm[i] = single_value(*single == sign_bit32 ? 0 : *single);
    }
}

// 32-bit words and 64-bit reals: the two words of each real copied in
// memory order, a negative-zero pair first cleared in place.
void copy_pairs(std::span<double> lcm, std::span<std::int64_t> ieeef) {
    for (std::size_t i = 0; i < lcm.size(); ++i) {
        const std::array<std::uint32_t, 2> w{word32(ieeef[2 * i]), word32(ieeef[2 * i + 1])};
        if (is_negative_zero_pair(w)) {
            ieeef[2 * i] = ieeef[2 * i + 1] = 0;
            lcm[i] = 0.0;
        } else {
            lcm[i] = from_memory_words(w);
        }
    }
}

}  // namespace

void ieeeup(std::int64_t nwds, std::span<double> lcm, std::span<std::int64_t> ieeef) {
    if (!host_reals_are_ieee())
        packing_detail::end_with_line("0 *** ERROR *** IEEEUP: UNKNOWN MACHINE FORMAT.");
    // Only the values that both arrays have room for are converted.
    const std::size_t per_value = words_are_32bit() ? 2 : 1;
    const std::size_t n = std::min({static_cast<std::size_t>(std::max<std::int64_t>(nwds, 0)),
                                    lcm.size(), ieeef.size() / per_value});
    const std::span<double> values = lcm.first(n);
    if (!words_are_32bit())
        unpack_words64(values, ieeef);
    else if (reals_are_64bit())
        copy_pairs(values, ieeef);
    else
        narrow_all(values, ieeef);
}

}  // namespace toolkit
