#include "packing/detail.h"
#include "packing/ieee_words.h"
#include "packing/packing.h"

namespace toolkit {

using namespace ieee_words;

// One stored IEEE word into the host real, a negative-zero word first set
// to zero in place. A word array too short for it leaves x unchanged.
void decodr2(std::span<std::int64_t> ieeef, double& x) {
    if (!host_reals_are_ieee())
        packing_detail::end_with_line("0 *** ERROR *** DECODR2: UNKNOWN MACHINE FORMAT.");
    if (!words_are_32bit()) {
        if (ieeef.empty()) return;
        ieeef[0] =
            static_cast<std::int64_t>(without_negative_zero(static_cast<std::uint64_t>(ieeef[0])));
        x = std::bit_cast<double>(ieeef[0]);
        return;
    }
    if (ieeef.size() < 2) return;
    const std::array<std::uint32_t, 2> w{word32(ieeef[0]), word32(ieeef[1])};
    if (reals_are_64bit()) {
        if (is_negative_zero_pair(w)) {
            ieeef[0] = ieeef[1] = 0;
            x = 0.0;
        } else {
            x = from_memory_words(w);
        }
        return;
    }
    Halves h{w[0], w[1]};
    if (h.hi == sign_bit32 && h.lo == 0) {
        ieeef[0] = ieeef[1] = 0;
        h = {0, 0};
    }
    const std::optional<std::uint32_t> single = narrow32(h);
    if (!single) packing_detail::end_with_line("0 *** ERROR *** DECODR2: IEEE 32-BIT OVERFLOW.");
    // A narrowed negative zero is kept as it is.
    x = single_value(*single);
}

}  // namespace toolkit
