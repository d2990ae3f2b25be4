// The quantities derived from a field width, shared by the bit-field
// routines and the quantised codec, and the dispatch that makes the width a
// constant of the packing loops.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "packing/detail.h"

namespace toolkit {

namespace packing_detail {

// Values per 32-bit half-word and per 64-bit word, and the bits of each
// value that are stored (at most 31, so bit 31 of a 32-bit slot stays 0).
struct BitLayout {
    std::int64_t nbits;
    std::int64_t npack32;
    std::int64_t npack64;
    std::uint64_t mask;
};

inline bool width_is_legal(std::int64_t nbits) { return nbits >= 1 && nbits <= 32; }

inline BitLayout layout_of(std::int64_t nbits) {
    const std::int64_t npack32 = 32 / nbits;
    return {nbits, npack32, 2 * npack32,
            (std::uint64_t{1} << std::min<std::int64_t>(nbits, 31)) - 1};
}

// The same quantities as constants of a width known when compiling.
template <int Nbits>
struct Width {
    static constexpr int npack32 = 32 / Nbits;
    static constexpr int npack64 = 2 * npack32;
    static constexpr std::uint64_t mask = (std::uint64_t{1} << (Nbits < 31 ? Nbits : 31)) - 1;
};

// Lowest bit of slot p (from 0) of a 64-bit word: the first npack32 slots
// lie in the upper half, and within a half the earlier value is the more
// significant.
constexpr std::int64_t slot_shift(std::int64_t p, std::int64_t nbits, std::int64_t npack32) {
    return p < npack32 ? 32 + (npack32 - 1 - p) * nbits : (2 * npack32 - 1 - p) * nbits;
}

// Calls kernel.template operator()<W>() for the width W = nbits (1 to 32),
// so that the slot shifts and the mask are constants of the loop.
template <class Kernel, int... W>
void dispatch_width(std::int64_t nbits, Kernel&& kernel, std::integer_sequence<int, W...>) {
    ((nbits == W + 1 ? (kernel.template operator()<W + 1>(), 0) : 0), ...);
}
template <class Kernel>
void with_width(std::int64_t nbits, Kernel&& kernel) {
    dispatch_width(nbits, kernel, std::make_integer_sequence<int, 32>{});
}

// The entry checks of sbytesb and gbytesb (`routine` names the one in its
// error lines): the width first, then the machine type. Returns the layout
// and cuts idim to the values that both arrays have room for.
inline BitLayout checked_layout(std::string_view routine, std::int64_t nbits,
                                std::size_t packed_words, std::size_t integers,
                                std::int64_t& idim) {
    // The lines are made only on the way out: the checks run per block.
    auto fail = [routine](std::string_view what) {
        end_with_line("0*** ERROR *** " + std::string(routine) + ": " + std::string(what));
    };
    if (!width_is_legal(nbits)) fail("NBITS > 32 IS ILLEGAL.");
    // The descriptor as it stands: one that nothing has set is no machine
    // type, and the bit fields refuse it.
    const std::int64_t machine = machtyp.machine;
    if (machine != 1 && machine != 2) fail("ILLEGAL MACHINE TYPE.");
    const BitLayout f = layout_of(nbits);
    const std::int64_t per_word = machine == 1 ? f.npack64 : f.npack32;
    const auto held = static_cast<std::int64_t>(packed_words);
    idim =
        std::clamp<std::int64_t>(idim, 0, static_cast<std::int64_t>(integers) / integer_stride());
    if (held < ceil_div(idim, per_word)) idim = held * per_word;
    return f;
}

}  // namespace packing_detail

}  // namespace toolkit
