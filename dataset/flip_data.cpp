#include <algorithm>
#include <utility>

#include "dataset/host_form.h"

namespace toolkit {

void flip_data(std::span<std::int64_t> data, std::int64_t kind, std::int64_t npack) {
    if (!lendian()) return;
    if (kind == nc4to8("LABL") || kind == nc4to8("CHAR")) {
        for (std::int64_t& word : data) swap_characters(word);
        return;
    }
    if (machine_descriptor().intsize != 2) return;
    std::size_t pairs = data.size() / 2;
    // Packed records: only the header values are reals; the packed words
    // already hold their high half first.
    if (npack >= 2) pairs = std::min<std::size_t>(pairs, kind == nc4to8("SPEC") ? 3 : 2);
    for (std::size_t k = 0; k < pairs; ++k) std::swap(data[2 * k], data[2 * k + 1]);
}

}  // namespace toolkit
