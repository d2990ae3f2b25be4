#include <algorithm>
#include <cstdlib>

#include "packing/level_code_text.h"
#include "packing/packing.h"

namespace toolkit {

// Non-negative codes are their own value. A negative code stands for
// M x 10^-(K+2); its value is read back from the decimal text, so it is the
// real nearest to that decimal number (-35 gives the real nearest 0.35, not
// 35 x 0.01).
void lvdcode(std::span<double> vc, std::span<const std::int64_t> ibuf4, std::int64_t nlev) {
    const std::size_t n = std::min(
        {static_cast<std::size_t>(std::max<std::int64_t>(nlev, 0)), vc.size(), ibuf4.size()});
    for (std::size_t l = 0; l < n; ++l) {
        const std::int64_t ix = ibuf4[l];
        vc[l] =
            ix >= 0 ? static_cast<double>(ix) : std::strtod(level_code_text(ix).c_str(), nullptr);
    }
}

}  // namespace toolkit
