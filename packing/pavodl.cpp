#include <array>
#include <cmath>

#include "packing/bit_layout.h"
#include "packing/packing.h"
#include "packing/widest_lanes.h"

namespace toolkit {

namespace {

using packing_detail::in_blocks;

constexpr double vlarge = 1.0e38;  // starting values of the range search
constexpr double small = 1.0e-38;  // a range this narrow makes a constant field

// The quantised integers of a field are made and used a block at a time in
// a small work area. A block is a whole number of packed words at every
// width (480 is a multiple of each npack64: 2, 4, 6, 8, 10, 12, 16, 20, 32),
// so each block packs into its own words of the record.
constexpr std::int64_t block = 480;
using WorkArea = std::array<std::int64_t, 2 * block>;  // room for stride 2

// The field's minimum and maximum, as the plain scan from +-vlarge finds
// them (a value replaces the current end only when strictly beyond it).
// The scan runs in two independent lanes, which the compiler keeps in one
// vector register; the value found is the same, and only a zero end could
// differ, in its sign: the plain scan keeps the first zero of the field,
// so that one is looked up.
struct Range {
    double xmin;
    double xmax;
};

double first_zero(std::span<const double> x) {
    for (double v : x)
        if (v == 0.0) return v;
    return 0.0;
}

Range field_range(std::span<const double> x) {
    constexpr int lanes = 2;
    std::array<double, lanes> lo{vlarge, vlarge}, hi{-vlarge, -vlarge};
    const auto n = static_cast<std::int64_t>(x.size());
    const std::int64_t whole = n - n % lanes;
    for (std::int64_t i = 0; i < whole; i += lanes)
        for (int l = 0; l < lanes; ++l) {
            const double v = x[i + l];
            lo[l] = v < lo[l] ? v : lo[l];
            hi[l] = v > hi[l] ? v : hi[l];
        }
    if (whole < n) {
        lo[0] = x[whole] < lo[0] ? x[whole] : lo[0];
        hi[0] = x[whole] > hi[0] ? x[whole] : hi[0];
    }
    Range r{lo[0] < lo[1] ? lo[0] : lo[1], hi[0] > hi[1] ? hi[0] : hi[1]};
    if (r.xmin == 0.0) r.xmin = first_zero(x);
    if (r.xmax == 0.0) r.xmax = first_zero(x);
    return r;
}

// A constant field takes the end of its range nearer to zero (xmin when
// both are equally far).
void choose_constant(double& xmin, double& xmax) {
    if (xmax >= 0.0 && xmin >= 0.0)
        xmax = xmin;
    else if (xmax <= 0.0 && xmin <= 0.0)
        xmin = xmax;
    else if (std::fabs(xmax) >= std::fabs(xmin))
        xmax = xmin;
    else
        xmin = xmax;
}

// Truncation of a scaled value, which lies in 0.5 .. biggest + 0.5 for
// every finite field. Scaled values outside that (only non-finite fields
// make them) are held to 0 .. biggest, NaN to 0, so that the conversion is
// always defined. Every quantum is below 2^31 and converts as a 32-bit
// integer.
inline std::int32_t truncate_quantum(double scaled, double biggest) {
    const double kept = scaled > 0.0 ? scaled : 0.0;
    const double capped = kept < biggest ? kept : biggest;
    return static_cast<std::int32_t>(capped);
}

// x(i) = real(ix(i)) * xscali + xmin, a multiplication and an addition
// rounded separately; within half a quantum of xmax it becomes xmax.
inline double restored(std::int32_t quantum, double xmin, double xmax, double xscali, double test) {
    const double v = static_cast<double>(quantum) * xscali + xmin;
    return std::fabs(v - xmax) < test ? xmax : v;
}

// With stride 2 the integer sits in the second element of its pair and the
// first is 0.
template <std::int64_t Stride>
inline void store_quantum(std::int64_t* ix, std::int64_t i, std::int32_t quantum) {
    ix[Stride * i + Stride - 1] = static_cast<std::uint32_t>(quantum);
    if constexpr (Stride == 2) ix[Stride * i] = 0;
}

// ix(i) = int((x(i) - xmin) * xscal + 0.5): one subtraction, one
// multiplication, one addition, each rounded, then truncation.
template <std::int64_t Stride, class Count>
void quantise(const double* x, std::int64_t* ix, Count count, double xmin, double xscal,
              double biggest) {
    for (std::int64_t i = 0; i < count; ++i)
        store_quantum<Stride>(ix, i, truncate_quantum((x[i] - xmin) * xscal + 0.5, biggest));
}

// The integers, packed or unpacked, are at most 2^31 - 1.
template <std::int64_t Stride, class Count>
void restore(double* x, const std::int64_t* ix, Count count, double xmin, double xmax,
             double xscali, double test) {
    for (std::int64_t i = 0; i < count; ++i)
        x[i] = restored(static_cast<std::int32_t>(ix[Stride * i + Stride - 1]), xmin, xmax, xscali,
                        test);
}

// Where the packed words of the block starting at value `first` begin:
// two elements per 64-bit word on hosts with 32-bit words.
std::span<std::int64_t> words_of_block(std::span<std::int64_t> ixpak, std::int64_t first,
                                       std::int64_t npack64) {
    const std::int64_t per_word = machine_descriptor().machine == 2 ? 2 : 1;
    return ixpak.subspan(static_cast<std::size_t>(first / npack64 * per_word));
}

struct Codec {
    std::int64_t nbits;
    std::int64_t npack64;
    double biggest;
};

// Widths of 17 to 32 bits put two values in each 64-bit word, one in each
// 32-bit half, the earlier in the upper half. With 64-bit integer words a
// block of such values is quantised, packed and restored (or unpacked and
// restored) here without the bit-field routines' general slot loops, in
// loops that the compiler runs several values at a time: the words and
// values are bit for bit those of quantise, sbytesb and restore (gbytesb
// and restore) in turn.
bool two_per_word(const Codec& c) { return c.npack64 == 2 && machine_descriptor().machine == 1; }

struct Scale {
    double xmin, xmax;
    double xscal;         // biggest / range, for quantising
    double xscali, test;  // range / biggest and half of it, for restoring
    double biggest;
};

// A quantum in its half of a packed word: every quantum lies in
// 0 .. biggest, which is the width's mask, so nothing needs masking.
inline std::uint64_t in_half(std::int32_t quantum) { return static_cast<std::uint32_t>(quantum); }

inline std::int32_t quantum_of(double x, const Scale& s) {
    return truncate_quantum((x - s.xmin) * s.xscal + 0.5, s.biggest);
}

inline double restored(std::int32_t quantum, const Scale& s) {
    return restored(quantum, s.xmin, s.xmax, s.xscali, s.test);
}

// The `count` values of x into (count + 1) / 2 words; an odd last value
// goes to the upper half of the last word, whose lower half stays 0. Three
// loops through a quantum array of its own, so that no loop writes where
// another array of it is read.
template <class Count>
void pack_pairs(double* x, std::int64_t* words, Count count, const Scale s) {
    std::array<std::int32_t, block> quanta;
    for (std::int64_t i = 0; i < count; ++i) quanta[i] = quantum_of(x[i], s);
    const std::int64_t pairs = count / 2;
    for (std::int64_t w = 0; w < pairs; ++w)
        words[w] =
            static_cast<std::int64_t>(in_half(quanta[2 * w]) << 32 | in_half(quanta[2 * w + 1]));
    if (count % 2 != 0)
        words[pairs] = static_cast<std::int64_t>(in_half(quantum_of(x[count - 1], s)) << 32);
    for (std::int64_t i = 0; i < count; ++i) x[i] = restored(quanta[i], s);
}

// The values of the words, each half masked to the width as gbytesb does;
// of an odd last value only the upper half of its word is read.
template <class Count>
void unpack_pairs(const std::int64_t* words, double* x, Count count, std::uint64_t mask,
                  const Scale s) {
    const std::int64_t pairs = count / 2;
    for (std::int64_t w = 0; w < pairs; ++w) {
        const auto word = static_cast<std::uint64_t>(words[w]);
        x[2 * w] = restored(static_cast<std::int32_t>((word >> 32) & mask), s);
        x[2 * w + 1] = restored(static_cast<std::int32_t>(word & mask), s);
    }
    if (count % 2 != 0) {
        const auto word = static_cast<std::uint64_t>(words[pairs]);
        x[count - 1] = restored(static_cast<std::int32_t>((word >> 32) & mask), s);
    }
}

template <std::int64_t Stride>
void pack_field(std::span<double> x, std::span<std::int64_t> ixpak, const Codec& c, double& xmin,
                double& xmax) {
    const auto n = static_cast<std::int64_t>(x.size());
    const Range r = field_range(x);
    xmin = r.xmin;
    xmax = r.xmax;
    const double range = xmax - xmin;
    WorkArea ix{};
    if (std::fabs(range) <= small) {
        choose_constant(xmin, xmax);
        in_blocks<block>(n, [&](std::int64_t first, auto count) {
            sbytesb(words_of_block(ixpak, first, c.npack64),
                    std::span(ix).first(static_cast<std::size_t>(Stride * count)), c.nbits, count);
        });
        std::fill(x.begin(), x.end(), xmin);
        return;
    }
    const double xscal = c.biggest / range;
    const double test = (range / c.biggest) * 0.5;
    const double xscali = range / c.biggest;
    if (n == 0) sbytesb(ixpak, {}, c.nbits, 0);
    const Scale s{xmin, xmax, xscal, xscali, test, c.biggest};
    const bool pairs = two_per_word(c);
    in_blocks<block>(n, [&](std::int64_t first, auto count) {
        double* values = x.data() + first;
        if (pairs) {
            pack_pairs(values, ixpak.data() + first / 2, count, s);
            return;
        }
        quantise<Stride>(values, ix.data(), count, xmin, xscal, c.biggest);
        sbytesb(words_of_block(ixpak, first, c.npack64),
                std::span(ix).first(static_cast<std::size_t>(Stride * count)), c.nbits, count);
        restore<Stride>(values, ix.data(), count, xmin, xmax, xscali, test);
    });
}

template <std::int64_t Stride>
void unpack_field(std::span<double> x, std::span<std::int64_t> ixpak, const Codec& c, double& xmin,
                  double& xmax) {
    const auto n = static_cast<std::int64_t>(x.size());
    const double range = xmax - xmin;
    if (std::fabs(range) <= small) {
        // The packed integers of a constant field are not used.
        gbytesb(ixpak, {}, c.nbits, 0);
        choose_constant(xmin, xmax);
        std::fill(x.begin(), x.end(), xmin);
        return;
    }
    const double test = (range / c.biggest) * 0.5;
    const double xscali = range / c.biggest;
    if (two_per_word(c)) {
        const Scale s{xmin, xmax, 0.0, xscali, test, c.biggest};
        const std::uint64_t mask = packing_detail::layout_of(c.nbits).mask;
        in_blocks<block>(n, [&](std::int64_t first, auto count) {
            unpack_pairs(ixpak.data() + first / 2, x.data() + first, count, mask, s);
        });
        return;
    }
    WorkArea ix{};
    if (n == 0) gbytesb(ixpak, {}, c.nbits, 0);
    in_blocks<block>(n, [&](std::int64_t first, auto count) {
        gbytesb(words_of_block(ixpak, first, c.npack64),
                std::span(ix).first(static_cast<std::size_t>(Stride * count)), c.nbits, count);
        restore<Stride>(x.data() + first, ix.data(), count, xmin, xmax, xscali, test);
    });
}

}  // namespace

WIDEST_LANES void pavodl(std::span<double> x, std::span<std::int64_t> ixpak, std::int64_t nwds,
                         std::int64_t nbits, double& xmin, double& xmax, std::int64_t kind) {
    if (nbits > 32) xit("PAVODL", -1);
    if (nbits <= 1) xit("PAVODL", -2);
    const packing_detail::BitLayout f = packing_detail::layout_of(nbits);
    const Codec c{nbits, f.npack64, static_cast<double>(f.mask)};

    // Only the values that both the field and the packed words have room
    // for take part.
    std::int64_t n = std::clamp<std::int64_t>(nwds, 0, static_cast<std::int64_t>(x.size()));
    const std::int64_t per_word = machine_descriptor().machine == 2 ? 2 : 1;
    const auto words = static_cast<std::int64_t>(ixpak.size()) / per_word;
    if (words < packing_detail::ceil_div(n, f.npack64)) n = words * f.npack64;
    const std::span<double> field = x.first(static_cast<std::size_t>(n));

    const bool pairs = packing_detail::integer_stride() == 2;
    if (kind >= 0)
        pairs ? pack_field<2>(field, ixpak, c, xmin, xmax)
              : pack_field<1>(field, ixpak, c, xmin, xmax);
    else
        pairs ? unpack_field<2>(field, ixpak, c, xmin, xmax)
              : unpack_field<1>(field, ixpak, c, xmin, xmax);
}

}  // namespace toolkit
