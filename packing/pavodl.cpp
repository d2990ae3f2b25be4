#include <array>
#include <cmath>

#include "packing/bit_layout.h"
#include "packing/packing.h"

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
    const std::int64_t per_word = machtyp.machine == 2 ? 2 : 1;
    return ixpak.subspan(static_cast<std::size_t>(first / npack64 * per_word));
}

struct Codec {
    std::int64_t nbits;
    std::int64_t npack64;
    double biggest;
};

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
    in_blocks<block>(n, [&](std::int64_t first, auto count) {
        double* values = x.data() + first;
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
    WorkArea ix{};
    if (n == 0) gbytesb(ixpak, {}, c.nbits, 0);
    in_blocks<block>(n, [&](std::int64_t first, auto count) {
        gbytesb(words_of_block(ixpak, first, c.npack64),
                std::span(ix).first(static_cast<std::size_t>(Stride * count)), c.nbits, count);
        restore<Stride>(x.data() + first, ix.data(), count, xmin, xmax, xscali, test);
    });
}

}  // namespace

void pavodl(std::span<double> x, std::span<std::int64_t> ixpak, std::int64_t nwds,
            std::int64_t nbits, double& xmin, double& xmax, std::int64_t kind) {
    if (nbits > 32) xit("PAVODL", -1);
    if (nbits <= 1) xit("PAVODL", -2);
    const packing_detail::BitLayout f = packing_detail::layout_of(nbits);
    const Codec c{nbits, f.npack64, static_cast<double>(f.mask)};

    // Only the values that both the field and the packed words have room
    // for take part.
    std::int64_t n = std::clamp<std::int64_t>(nwds, 0, static_cast<std::int64_t>(x.size()));
    const std::int64_t per_word = machtyp.machine == 2 ? 2 : 1;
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
