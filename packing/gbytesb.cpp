#include "packing/bit_layout.h"
#include "packing/packing.h"

namespace toolkit {

namespace {

using packing_detail::BitLayout;

// 64-bit words: every whole word gives its npack64 values with constant
// shifts; of a final partial word only the slots that hold values are read.
template <int Nbits>
void unpack_words64(const std::int64_t* in, std::int64_t* out, std::int64_t idim) {
    constexpr int npack32 = packing_detail::Width<Nbits>::npack32;
    constexpr int npack64 = packing_detail::Width<Nbits>::npack64;
    constexpr std::uint64_t mask = packing_detail::Width<Nbits>::mask;
    const std::int64_t whole = idim / npack64;
    for (std::int64_t w = 0; w < whole; ++w) {
        const auto word = static_cast<std::uint64_t>(in[w]);
        const std::uint64_t hi = word >> 32, lo = word & 0xFFFFFFFFu;
        std::int64_t* v = out + w * npack64;
        for (int p = 0; p < npack32; ++p)
            v[p] = static_cast<std::int64_t>((hi >> ((npack32 - 1 - p) * Nbits)) & mask);
        for (int p = 0; p < npack32; ++p)
            v[npack32 + p] = static_cast<std::int64_t>((lo >> ((npack32 - 1 - p) * Nbits)) & mask);
    }
    const std::int64_t rest = idim - whole * npack64;
    if (rest == 0) return;
    const auto word = static_cast<std::uint64_t>(in[whole]);
    std::int64_t* v = out + whole * npack64;
    for (std::int64_t p = 0; p < rest; ++p)
        v[p] = static_cast<std::int64_t>((word >> packing_detail::slot_shift(p, Nbits, npack32)) &
                                         mask);
}

// 32-bit words held in the low half of each element; value k goes to
// element stride*(k+1) - 1 of the integer array.
void unpack_words32(std::span<const std::int64_t> jpak, std::span<std::int64_t> j,
                    const BitLayout& f, std::int64_t idim, std::int64_t stride) {
    for (std::int64_t k = 0; k < idim; ++k) {
        const std::int64_t i = k % f.npack32;
        const auto word = static_cast<std::uint64_t>(jpak[k / f.npack32]);
        j[stride * (k + 1) - 1] =
            static_cast<std::int64_t>((word >> ((f.npack32 - 1 - i) * f.nbits)) & f.mask);
    }
}

}  // namespace

void gbytesb(std::span<const std::int64_t> jpak, std::span<std::int64_t> j, std::int64_t nbits,
             std::int64_t idim) {
    const BitLayout f =
        packing_detail::checked_layout("GBYTESB", nbits, jpak.size(), j.size(), idim);
    const std::int64_t stride = packing_detail::integer_stride();
    if (machtyp.machine == 2) {
        unpack_words32(jpak, j, f, idim, stride);
        return;
    }
    packing_detail::with_width(
        nbits, [&]<int Nbits>() { unpack_words64<Nbits>(jpak.data(), j.data(), idim); });
}

}  // namespace toolkit
