#include "packing/bit_layout.h"
#include "packing/packing.h"

namespace toolkit {

namespace {

using packing_detail::BitLayout;

// 64-bit words: every whole word is assembled from its npack64 values with
// constant shifts; a final partial word keeps its empty slots at 0.
template <int Nbits>
void pack_words64(std::int64_t* out, const std::int64_t* in, std::int64_t idim) {
    constexpr int npack32 = packing_detail::Width<Nbits>::npack32;
    constexpr int npack64 = packing_detail::Width<Nbits>::npack64;
    constexpr std::uint64_t mask = packing_detail::Width<Nbits>::mask;
    const std::int64_t whole = idim / npack64;
    for (std::int64_t w = 0; w < whole; ++w) {
        const std::int64_t* v = in + w * npack64;
        std::uint64_t hi = 0, lo = 0;
        for (int p = 0; p < npack32; ++p)
            hi = (hi << Nbits) | (static_cast<std::uint64_t>(v[p]) & mask);
        for (int p = 0; p < npack32; ++p)
            lo = (lo << Nbits) | (static_cast<std::uint64_t>(v[npack32 + p]) & mask);
        out[w] = static_cast<std::int64_t>(hi << 32 | lo);
    }
    const std::int64_t rest = idim - whole * npack64;
    if (rest == 0) return;
    const std::int64_t* v = in + whole * npack64;
    std::uint64_t word = 0;
    for (std::int64_t p = 0; p < rest; ++p)
        word |= (static_cast<std::uint64_t>(v[p]) & mask)
                << packing_detail::slot_shift(p, Nbits, npack32);
    out[whole] = static_cast<std::int64_t>(word);
}

// 32-bit words, each held in the low half of one element: word m holds
// values m*npack32 .. m*npack32 + npack32 - 1; value k is taken from
// element stride*(k+1) - 1 of the integer array.
void pack_words32(std::span<std::int64_t> jpak, std::span<const std::int64_t> j, const BitLayout& f,
                  std::int64_t idim, std::int64_t stride) {
    const std::int64_t zeroed = std::min<std::int64_t>(
        2 * packing_detail::ceil_div(idim, f.npack64), static_cast<std::int64_t>(jpak.size()));
    std::fill_n(jpak.begin(), zeroed, 0);
    for (std::int64_t k = 0; k < idim; ++k) {
        const std::int64_t i = k % f.npack32;
        const std::uint64_t v = static_cast<std::uint64_t>(j[stride * (k + 1) - 1]) & f.mask;
        jpak[k / f.npack32] |= static_cast<std::int64_t>(v << ((f.npack32 - 1 - i) * f.nbits));
    }
}

}  // namespace

void sbytesb(std::span<std::int64_t> jpak, std::span<const std::int64_t> j, std::int64_t nbits,
             std::int64_t idim) {
    const BitLayout f =
        packing_detail::checked_layout("SBYTESB", nbits, jpak.size(), j.size(), idim);
    const std::int64_t stride = packing_detail::integer_stride();
    if (machtyp.machine == 2) {
        pack_words32(jpak, j, f, idim, stride);
        return;
    }
    packing_detail::with_width(
        nbits, [&]<int Nbits>() { pack_words64<Nbits>(jpak.data(), j.data(), idim); });
}

}  // namespace toolkit
