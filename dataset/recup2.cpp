#include <algorithm>
#include <bit>
#include <string>

#include "dataset/dataset.h"
#include "dataset/label.h"
#include "io/contract.h"
#include "io/field_capacity.h"
#include "packing/packing.h"
#include "termination/xit.h"

namespace toolkit {

namespace {

// The second value of each of the first L value pairs of a SPEC field,
// L = aux div 1000 (aux div 10000 above 99999), stopping at the field's end.
void clear_spec_pairs(std::span<double> lcm, std::int64_t aux, std::int64_t n) {
    const std::int64_t pairs = aux <= 99999 ? aux / 1000 : aux / 10000;
    for (std::int64_t p = 1; p <= pairs && 2 * p - 1 < n; ++p)
        lcm[static_cast<std::size_t>(2 * p - 1)] = 0.0;
}

// The second value of the first value pair of every row of a FOUR field,
// rows of 2 x dim1 values, stopping at the field's end. A hostile label may
// give a dim1 whose row length has no 64-bit value (with dim2 0 or
// negative the field still has a length): the next row is only stepped to
// while it starts within the field.
void clear_four_rows(std::span<double> lcm, std::int64_t dim1, std::int64_t dim2, std::int64_t n) {
    if (dim1 <= 0) return;
    for (std::int64_t r = 0, at = 1; r < dim2 && at < n; ++r) {
        lcm[static_cast<std::size_t>(at)] = 0.0;
        if (dim1 > (n - at) / 2) break;
        at += 2 * dim1;
    }
}

}  // namespace

// Fills lcm with the values of the record in ibuf: raw words (density 0, and
// LABL and CHAR at density 1), IEEE words (density 1), or the quantised
// payload (densities 2 to 32). A record with more values than lcm holds, or
// more data words than ibuf, ends the run.
void recup2(std::span<double> lcm, std::span<std::int64_t> ibuf) {
    KELMAR_EXPECTS(ibuf.size() >= label_word::count);
    const std::int64_t machine = machine_descriptor().machine;
    std::int64_t len = 0, nwds = 0, npack = 0;
    lblchk(len, nwds, npack, ibuf);
    const std::int64_t values = nwds > 0 ? nwds : 0;
    const std::int64_t room = static_cast<std::int64_t>(ibuf.size()) - 8;
    if (values > static_cast<std::int64_t>(lcm.size()) || len - 8 * machine > room) {
        prtlab(ibuf);
        const std::int64_t words = len - 8 * machine;
        write_error_line("RECUP2: a record of " + std::to_string(values) + " values in " +
                         std::to_string(words) + " data words does not fit a field of " +
                         std::to_string(lcm.size()) + " values and a buffer of " +
                         std::to_string(room) + " data words; " +
                         io::field_points_advice(std::max(values, words)));
        xit("RECUP2", -1);
    }
    std::span<std::int64_t> data = ibuf.subspan(label_word::count);
    const bool is_text =
        ibuf[label_word::kind] == nc4to8("CHAR") || ibuf[label_word::kind] == nc4to8("LABL");
    if (npack == 0 || (npack == 1 && is_text)) {
        for (std::int64_t i = 0; i < values; ++i)
            lcm[static_cast<std::size_t>(i)] =
                std::bit_cast<double>(data[static_cast<std::size_t>(i)]);
        return;
    }
    if (npack == 1) {
        ieeeup(nwds, lcm, data);
        return;
    }
    const std::int64_t nbits = 64 / npack;
    const bool spec = ibuf[label_word::kind] == nc4to8("SPEC");
    double xmin = 0.0, xmax = 0.0;
    decodr2(data, xmin);
    decodr2(data.subspan(static_cast<std::size_t>(machine)), xmax);
    const std::int64_t header = (spec ? 3 : 2) * machine;
    const std::size_t first = spec ? 1 : 0;
    if (spec && values > 0) decodr2(data.subspan(static_cast<std::size_t>(2 * machine)), lcm[0]);
    const std::int64_t count = values > 0 ? values - static_cast<std::int64_t>(first) : 0;
    pavodl(lcm.subspan(std::min(first, lcm.size())), data.subspan(static_cast<std::size_t>(header)),
           count, nbits, xmin, xmax, -1);
    if (spec) clear_spec_pairs(lcm, ibuf[label_word::aux], values);
    if (ibuf[label_word::kind] == nc4to8("FOUR"))
        clear_four_rows(lcm, ibuf[label_word::dim1], ibuf[label_word::dim2], values);
}

}  // namespace toolkit
