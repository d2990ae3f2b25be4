/*
 * Walks a dataset file entry by entry, a label record and then its data record, and tells a clean
 * end of file from a fault. scan_dataset runs the loop. read_entry_label and pass_entry_data each
 * start at the unit's current position, so they must be called in turn. What stopped the walk is
 * left in ScanStop, whose own entry scan_dataset fills as it goes.
 */
#include "dataset/scan_dataset.h"

#include "dataset/dataset.h"
#include "dataset/host_form.h"
#include "dataset/label.h"
#include "dataset/limits.h"

namespace toolkit {
namespace {

constexpr std::int64_t count_bytes = 4;     // each framing count
constexpr std::int64_t label_payload = 64;  // 8 words of the file

bool stopped(ScanStop& stop, const ScannedEntry& entry, ScanFault fault, std::int64_t unit) {
    // scan_dataset passes stop.entry itself, which needs no copy; recget passes an entry of its
    // own.
    if (&stop.entry != &entry) stop.entry = entry;
    stop.fault = fault;
    stop.failure = io::last_read_failure(unit);
    // A read the system refused outranks the fault the caller named.
    if (stop.failure.fault == io::ReadFault::system_error) stop.fault = ScanFault::unreadable;
    return false;
}

// A label record that could not be read: the clean end of the file, or
// the fault the unit layer found.
bool no_label(std::int64_t unit, const ScannedEntry& entry, ScanStop& stop) {
    if (io::last_read_status(unit) == io::ReadStatus::end_of_file) {
        // False with no fault means a clean end, which scan_dataset turns into true.
        stop.fault = ScanFault::none;
        return false;
    }
    const io::ReadFailure f = io::last_read_failure(unit);
    switch (f.fault) {
        case io::ReadFault::cut_in_count:
        case io::ReadFault::cut_in_payload: return stopped(stop, entry, ScanFault::label_cut, unit);
        case io::ReadFault::shorter_than_asked:
            stop.label_bytes = f.count;
            return stopped(stop, entry, ScanFault::label_size, unit);
        default: return stopped(stop, entry, ScanFault::label_damaged, unit);
    }
}

}  // namespace

void take_entry_length(ScannedEntry& e) {
    // lblchk ends the run on a density beyond 32 either way, so the density is tested first and
    // the lengths stay 0.
    e.length_known = density_is_legal(e.label[label_word::npack]);
    e.data_words = e.values = 0;
    if (!e.length_known) return;
    std::int64_t len = 0, nwds = 0, npack = 0;
    lblchk(len, nwds, npack, e.label);
    // len counts the label too: 50 values at density 1 with 64-bit words give len 58 and 50 data
    // words.
    e.data_words = len - 8 * host_machine();
    e.values = nwds > 0 ? nwds : 0;
}

bool read_entry_label(std::int64_t unit, bool exact, ScannedEntry& entry, ScanStop& stop) {
    entry.offset = io::position(unit);
    entry.data_bytes = 0;
    std::array<std::int64_t, 16> record{};
    std::int64_t length = 8 * host_machine();
    bool ok = false;
    rdbuf(unit, record, length, ok);
    if (!ok) return no_label(unit, entry, stop);
    // The position also moves over the two framing counts: 72 bytes passed means 64 held.
    const std::int64_t held = io::position(unit) - entry.offset - 2 * count_bytes;
    if (exact && held != label_payload) {
        stop.label_bytes = held;
        return stopped(stop, entry, ScanFault::label_size, unit);
    }
    take_label(record, entry.label);
    stop.label_read = true;
    return true;
}

bool pass_entry_data(std::int64_t unit, ScannedEntry& entry, ScanStop& stop) {
    const std::int64_t start = io::position(unit);
    std::int64_t length = 1;
    bool ok = false;
    rdskip(unit, length, ok);
    if (!ok) {
        // End of file is a fault here, because the label has already promised a data record.
        if (io::last_read_status(unit) == io::ReadStatus::end_of_file)
            return stopped(stop, entry, ScanFault::no_data_record, unit);
        const io::ReadFailure f = io::last_read_failure(unit);
        const bool cut =
            f.fault == io::ReadFault::cut_in_count || f.fault == io::ReadFault::cut_in_payload;
        return stopped(stop, entry, cut ? ScanFault::data_cut : ScanFault::data_damaged, unit);
    }
    entry.data_bytes = io::position(unit) - start - 2 * count_bytes;
    return true;
}

bool scan_dataset(std::int64_t unit, const ScanChecks& checks, ScanStop& stop) {
    for (std::int64_t n = 1;; ++n) {
        // This also clears entry, which refers into stop, so the number is set afterwards.
        stop = ScanStop{};
        ScannedEntry& entry = stop.entry;
        entry.number = n;
        if (!read_entry_label(unit, checks.exact_label_records, entry, stop))
            return stop.fault == ScanFault::none;
        take_entry_length(entry);
        // Runs before the data record is passed, so data_bytes is still 0 here; checks.entry sees
        // it filled.
        if (checks.label && !checks.label(entry, stop.reason))
            return stopped(stop, entry, ScanFault::refused, unit);
        if (!pass_entry_data(unit, entry, stop)) return false;
        if (checks.entry && !checks.entry(entry, stop.reason))
            return stopped(stop, entry, ScanFault::refused, unit);
    }
}

}  // namespace toolkit
