/*
 * Steps through a file as pairs of a label record and a data record, turning what the unit layer
 * reports into a ScanFault. Each turn of scan_dataset starts a fresh ScanStop, reads the label,
 * asks the caller's label check, passes over the data record and asks the entry check. The helpers
 * return false to end the walk, and the fault left in ScanStop tells the clean end, none, from a
 * real stop. At the clean end the entry number is one past the last whole entry.
 */
#include "tools/common/scan_dataset.h"

#include "dataset/dataset.h"
#include "dataset/host_form.h"
#include "dataset/label.h"

using namespace toolkit;

namespace companion {
namespace {

constexpr std::int64_t count_bytes = 4;     // each framing count
constexpr std::int64_t label_payload = 64;  // 8 words

// Returns false so that callers can return its result directly; a system error takes the place of
// the fault they name.
bool stopped(ScanStop& stop, ScanFault fault, std::int64_t unit) {
    stop.fault = fault;
    stop.failure = io::last_read_failure(unit);
    if (stop.failure.fault == io::ReadFault::system_error) stop.fault = ScanFault::unreadable;
    return false;
}

// The label record; false at the clean end of the file (stop.fault none) or
// at a fault.
bool read_label(std::int64_t unit, bool exact, ScanStop& stop) {
    std::array<std::int64_t, 8>& label = stop.entry.label;
    std::int64_t length = 8;
    bool ok = false;
    rdbuf(unit, label, length, ok);
    if (!ok) {
        // The end of the file before a label is the normal end: the fault stays none and
        // scan_dataset returns true.
        if (io::last_read_status(unit) == io::ReadStatus::end_of_file) return false;
        const io::ReadFailure f = io::last_read_failure(unit);
        switch (f.fault) {
            case io::ReadFault::cut_in_count:
            case io::ReadFault::cut_in_payload:
                return stopped(stop, ScanFault::label_cut, unit);
            case io::ReadFault::shorter_than_asked:
                stop.label_bytes = f.count;
                return stopped(stop, ScanFault::label_size, unit);
            default:
                return stopped(stop, ScanFault::label_damaged, unit);
        }
    }
    // The payload is the distance moved less the two framing counts: 72 - 8 = 64 for an exact
    // label.
    const std::int64_t held = io::position(unit) - stop.entry.offset - 2 * count_bytes;
    if (exact && held != label_payload) {
        stop.label_bytes = held;
        return stopped(stop, ScanFault::label_size, unit);
    }
    take_label(label, label);
    stop.label_read = true;
    ScannedEntry& e = stop.entry;
    // lblchk is asked only when the density is within its limit; otherwise data_words and values
    // stay 0.
    e.length_known = magnitude(e.label[label_word::npack]) <= 32;
    if (e.length_known) {
        std::int64_t len = 0, nwds = 0, npack = 0;
        lblchk(len, nwds, npack, e.label);
        e.data_words = len - 8 * host_machine();
        e.values = nwds > 0 ? nwds : 0;
    }
    return true;
}

bool pass_data(std::int64_t unit, ScanStop& stop) {
    const std::int64_t start = io::position(unit);
    std::int64_t length = 1;
    bool ok = false;
    rdskip(unit, length, ok);
    if (!ok) {
        // Here the end of the file is a fault, as a label has already been read.
        if (io::last_read_status(unit) == io::ReadStatus::end_of_file)
            return stopped(stop, ScanFault::no_data_record, unit);
        const io::ReadFailure f = io::last_read_failure(unit);
        const bool cut =
            f.fault == io::ReadFault::cut_in_count || f.fault == io::ReadFault::cut_in_payload;
        return stopped(stop, cut ? ScanFault::data_cut : ScanFault::data_damaged, unit);
    }
    stop.entry.data_bytes = io::position(unit) - start - 2 * count_bytes;
    return true;
}

}  // namespace

bool scan_dataset(std::int64_t unit, const ScanChecks& checks, ScanStop& stop) {
    for (std::int64_t n = 1;; ++n) {
        stop = ScanStop{};
        stop.entry.number = n;
        stop.entry.offset = io::position(unit);
        if (!read_label(unit, checks.exact_label_records, stop))
            return stop.fault == ScanFault::none;
        if (checks.label && !checks.label(stop.entry, stop.reason))
            return stopped(stop, ScanFault::refused, unit);
        if (!pass_data(unit, stop)) return false;
        if (checks.entry && !checks.entry(stop.entry, stop.reason))
            return stopped(stop, ScanFault::refused, unit);
    }
}

}  // namespace companion
