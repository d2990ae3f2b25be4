#include <string>

#include "dataset/dataset.h"
#include "dataset/host_form.h"
#include "dataset/label.h"
#include "dataset/limits.h"
#include "io/contract.h"
#include "io/forms.h"
#include "io/unit.h"
#include "termination/xit.h"

namespace toolkit {

namespace {

// Lengths stay within +-2^62 words. A label whose arithmetic leaves that
// range (an overflowing dim1 x dim2, in either direction) describes no
// record the format can frame; it gets the huge length itself, which every
// capacity check rejects, and the callers' small offsets stay exact.
constexpr std::int64_t huge_length = std::int64_t{1} << 62;

std::int64_t bounded(std::int64_t v) {
    return (v > huge_length || v < -huge_length) ? huge_length : v;
}

std::int64_t product(std::int64_t a, std::int64_t b) {
    std::int64_t r = 0;
    return __builtin_mul_overflow(a, b, &r) ? huge_length : bounded(r);
}

// One addend is always a small constant, so the sum itself cannot overflow.
std::int64_t sum(std::int64_t a, std::int64_t b) { return bounded(a + b); }

// x / p rounded up; 0 for x <= 0.
std::int64_t ceiling(std::int64_t x, std::int64_t p) {
    if (x <= 0) return 0;
    return x / p + (x % p != 0 ? 1 : 0);
}

// Values held by a word at density n: two halves of 32 div nbits values.
std::int64_t values_per_word(std::int64_t n) {
    const std::int64_t nbits = 64 / (n > 1 ? n : 1);
    const std::int64_t npack32 = 32 / nbits;
    return 2 * npack32 > 1 ? 2 * npack32 : 1;
}

[[noreturn]] void reject(std::span<const std::int64_t> ibuf) {
    io::write_line(6, format_label(' ', ibuf, 6, 6));
    xit("LBLCHK", -1);
}

}  // namespace

void lblchk(std::int64_t& len, std::int64_t& nwds, std::int64_t& npack,
            std::span<const std::int64_t> ibuf) {
    KELMAR_EXPECTS(ibuf.size() >= label_word::count);
    const std::int64_t kind = ibuf[label_word::kind];
    const bool spec = kind == nc4to8("SPEC");
    const bool four = kind == nc4to8("FOUR");
    const bool labl = kind == nc4to8("LABL");
    const bool chr = kind == nc4to8("CHAR");
    const std::int64_t machine = host_machine();
    const std::int64_t intsize = machine_descriptor().intsize == 2 ? 2 : 1;

    npack = magnitude(ibuf[label_word::npack]);
    if (npack > max_density) reject(ibuf);

    nwds = product(ibuf[label_word::dim1], ibuf[label_word::dim2]);
    if (spec || four) nwds = product(nwds, 2);
    if (labl) nwds = 10;

    const std::int64_t npack64 = values_per_word(npack);
    const std::int64_t packed =
        spec ? sum(11, ceiling(nwds - 1, npack64)) : sum(10, ceiling(nwds, npack64));
    if (npack == 0)
        len = chr ? product(sum(nwds, 8), machine) : sum(product(intsize, nwds), 8 * machine);
    else if (npack == 1)
        len = product(sum(nwds, 8), machine);
    else
        len = product(packed, machine);
}

}  // namespace toolkit
