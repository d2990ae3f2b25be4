#include <cstdint>

#include "dataset/host_form.h"

namespace toolkit {

void swap_characters(std::int64_t& word) {
    if (host_machine() == 1) {
        reverse(word, 8);
        return;
    }
    // A 32-bit word is the low half of the element; the high half is kept
    // so that swapping twice gives the word back as it was.
    std::int64_t low = word;
    reverse(low, 4);
    const auto high = static_cast<std::uint64_t>(word) & 0xFFFFFFFF00000000u;
    word = static_cast<std::int64_t>(high | static_cast<std::uint64_t>(low));
}

}  // namespace toolkit
