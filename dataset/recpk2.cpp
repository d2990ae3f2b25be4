#include <algorithm>
#include <bit>
#include <string>
#include <string_view>

#include "dataset/dataset.h"
#include "dataset/label.h"
#include "io/contract.h"
#include "io/unit.h"
#include "packing/packing.h"
#include "termination/xit.h"

namespace toolkit {

Recpk2Flags recpk2_flags;

namespace {

void print_density_warning() {
    io::write_line(6, "");
    io::write_line(
        6,
        "0 RECPK2 - WARNING: A MAXIMUM PACKING DENSITY OF 4 IS ENFORCED ON ALL WRITTEN RECORDS.");
    io::write_line(6, "");
}

void print_density3_advisory() {
    const std::string_view indent = "                     ";
    io::write_line(6, "");
    io::write_line(
        6, "0 RECPK2 - ADVISORY: A PACKING DENSITY OF 3 IS DETECTED. RECOMMEND THE USE OF A");
    io::write_line(
        6, std::string(indent) + "PACKING DENSITY OF 2 INSTEAD; (BETTER ACCURACY FOR THE SAME");
    io::write_line(6, std::string(indent) + "DATA STORAGE SPACE).");
    io::write_line(6, "");
}

// Density above 4 is lowered to 4, keeping its sign; density 3 is advised
// against. Each message is printed once per process.
void limit_density(std::int64_t& density) {
    if (density > 4 || density < -4) {
        density = density > 0 ? 4 : -4;
        if (recpk2_flags.ipkgt4 != -1) {
            recpk2_flags.ipkgt4 = -1;
            print_density_warning();
        }
    }
    if ((density == 3 || density == -3) && recpk2_flags.ipk3wr != -1) {
        recpk2_flags.ipk3wr = -1;
        print_density3_advisory();
    }
}

void copy_raw(std::span<std::int64_t> data, std::span<const double> lcm, std::int64_t n) {
    for (std::int64_t i = 0; i < n; ++i)
        data[static_cast<std::size_t>(i)] =
            std::bit_cast<std::int64_t>(lcm[static_cast<std::size_t>(i)]);
}

}  // namespace

// Builds the data record of the field lcm in ibuf from word 9, as the label
// in words 1 to 8 asks: raw words (density 0), IEEE words (density 1), or
// xmin, xmax (and for SPEC the first value) followed by the quantised
// values (densities 2 to 4). The values of lcm are replaced by the values as
// they will read back.
void recpk2(std::span<std::int64_t> ibuf, std::int64_t maxpk, std::span<double> lcm) {
    KELMAR_EXPECTS(ibuf.size() >= label_word::count);
    const std::int64_t char_kind = nc4to8("CHAR");
    const std::int64_t labl_kind = nc4to8("LABL");
    const std::int64_t spec_kind = nc4to8("SPEC");
    const std::int64_t machine = machine_descriptor().machine;
    limit_density(ibuf[label_word::npack]);
    // Character words cannot be quantised: a CHAR record is written as its
    // raw words, under a label that says so (density 1 keeps the sign).
    const bool is_char = ibuf[label_word::kind] == char_kind;
    if (is_char && (ibuf[label_word::npack] > 1 || ibuf[label_word::npack] < -1))
        ibuf[label_word::npack] = ibuf[label_word::npack] > 0 ? 1 : -1;

    std::int64_t len = 0, nwds = 0, npack = 0;
    lblchk(len, nwds, npack, ibuf);
    const std::int64_t room = static_cast<std::int64_t>(ibuf.size()) - 8;
    if (len - 8 * machine > maxpk || len - 8 * machine > room) {
        prtlab(ibuf);
        xit("RECPK2", -2);
    }
    const std::int64_t values = nwds > 0 ? nwds : 0;
    if (values > static_cast<std::int64_t>(lcm.size())) {
        // The label asks for more values than the field holds.
        prtlab(ibuf);
        xit("RECPK2", -1);
    }
    std::span<std::int64_t> data = ibuf.subspan(label_word::count);
    const bool is_text = is_char || ibuf[label_word::kind] == labl_kind;
    if (npack == 0 || (npack == 1 && is_text)) {
        copy_raw(data, lcm, values);
        return;
    }
    if (npack == 1) {
        ieeepk(nwds, lcm, data);
        return;
    }
    ibuf[label_word::npack] = npack;
    const std::int64_t nbits = 64 / npack;
    const bool spec = ibuf[label_word::kind] == spec_kind;
    const std::int64_t header = (spec ? 3 : 2) * machine;
    const std::size_t first = spec ? 1 : 0;
    const std::int64_t count = values > 0 ? values - static_cast<std::int64_t>(first) : 0;
    double xmin = 0.0, xmax = 0.0;
    std::span<double> field = lcm.subspan(std::min(first, lcm.size()));
    pavodl(field, data.subspan(static_cast<std::size_t>(header)), count, nbits, xmin, xmax, +1);
    encodr2(data, xmin);
    encodr2(data.subspan(static_cast<std::size_t>(machine)), xmax);
    if (spec && values > 0) encodr2(data.subspan(static_cast<std::size_t>(2 * machine)), lcm[0]);
}

}  // namespace toolkit
