#include <algorithm>
#include <string>

#include "dataset/dataset.h"
#include "dataset/host_form.h"
#include "dataset/label.h"
#include "dataset/scan_dataset.h"
#include "io/contract.h"
#include "io/field_capacity.h"
#include "io/forms.h"
#include "io/unit.h"
#include "termination/xit.h"

namespace toolkit {

namespace {

struct Request {
    std::int64_t kind, nstep, name, level;
    std::int64_t next, any_name;  // label words of "NEXT" and "  -1"
};

bool matches(const Request& r, std::span<const std::int64_t> label) {
    if (r.kind != -1 && r.kind != label[label_word::kind]) return false;
    if (r.name == 0 || r.name == r.next) return true;
    if (r.name != -1 && r.name != r.any_name && r.name != label[label_word::name]) return false;
    if (r.nstep != -1 && r.nstep != label[label_word::nstep]) return false;
    return r.level == -1 || r.level == label[label_word::level];
}

// Reads labels, passing over the data record of every entry that does not
// match, until one matches; its label goes to ibuf. False at end of file or
// on a read failure.
bool find_label(std::int64_t nf, const Request& request, std::span<std::int64_t> ibuf) {
    ScannedEntry entry;
    ScanStop stop;
    for (;;) {
        if (!read_entry_label(nf, false, entry, stop)) return false;
        std::copy(entry.label.begin(), entry.label.end(), ibuf.begin());
        if (matches(request, entry.label)) return true;
        if (!pass_entry_data(nf, entry, stop)) {
            io::note_failure(nf);  // an entry without its data record
            return false;
        }
    }
}

// The caller's capacity, but never more data words than the buffer holds
// after the label.
std::int64_t data_capacity(std::span<const std::int64_t> ibuf, std::int64_t maxpk) {
    const std::size_t held = ibuf.size() > label_word::count ? ibuf.size() - label_word::count : 0;
    if (maxpk > 0 && static_cast<std::uint64_t>(maxpk) > held)
        return static_cast<std::int64_t>(held);
    return maxpk;
}

// The report's line, and one on standard error that names the setting of
// the capacity: the field capacity must hold the data words and the values.
[[noreturn]] void buffer_too_small(std::span<const std::int64_t> label, std::int64_t capacity,
                                   std::int64_t words, std::int64_t values) {
    std::string line = format_label('0', label, 6, 6);
    // The capacity in 6 columns; a buffer of a million words or more (a
    // program built for large grids) takes the columns it needs, so that the
    // line names its capacity rather than asterisks.
    const int width = std::max<int>(6, static_cast<int>(std::to_string(capacity).size()));
    line += "      BUFFER IS TOO SMALL" + io::format_int(capacity, width);
    io::write_line(6, line);
    write_error_line("RECGET: a record of " + std::to_string(words) +
                     " data words does not fit the buffer of " + std::to_string(capacity) + "; " +
                     io::field_points_advice(std::max(words, values)));
    xit("RECGET", -1);
}

}  // namespace

void recget(std::int64_t nfl, std::int64_t kind, std::int64_t nstep, std::int64_t name,
            std::int64_t level, std::span<std::int64_t> ibuf, std::int64_t maxpk, bool& ok) {
    KELMAR_EXPECTS(ibuf.size() >= label_word::count);
    const Request request{kind, nstep, name, level, nc4to8("NEXT"), nc4to8("  -1")};
    const std::int64_t nf = magnitude(nfl);
    if (nfl < 0) io::rewind(nf);
    ok = false;
    if (!find_label(nf, request, ibuf)) return;

    std::int64_t len = 0, nwds = 0, npack = 0;
    lblchk(len, nwds, npack, ibuf);
    std::int64_t words = len - 8 * host_machine();
    const std::int64_t capacity = data_capacity(ibuf, maxpk);
    if (words > capacity) buffer_too_small(ibuf, capacity, words, nwds);

    rdbuf(nf, ibuf.subspan(label_word::count), words, ok);
    if (!ok) io::note_failure(nf);
    if (ok && words > 0)
        flip_data(ibuf.subspan(label_word::count, static_cast<std::size_t>(words)),
                  ibuf[label_word::kind], npack);
}

}  // namespace toolkit
