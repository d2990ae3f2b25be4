/*
 * Walks a dataset once with the toolkit's scan_dataset and builds the list of GRID entries the
 * companions decode later. Two callbacks share that list: the label callback checks a GRID label
 * and appends it, the entry callback counts the entry and raises the maxima. When the walk stops
 * early, the ScanStop it leaves is turned into a message, and the list may hold only part of the
 * file.
 */
#include <algorithm>
#include <cstring>

#include "dataset/dataset.h"
#include "dataset/host_form.h"
#include "dataset/label.h"
#include "dataset/limits.h"
#include "dataset/scan_dataset.h"
#include "io/unit.h"
#include "tools/common/dataset_entries.h"

using toolkit::host_machine;
using toolkit::lblchk;
using toolkit::magnitude;
using toolkit::ScanChecks;
using toolkit::ScanFault;
using toolkit::ScannedEntry;
using toolkit::ScanStop;
namespace label_word = toolkit::label_word;

namespace companion {
namespace {

// Checks a GRID label the way the readers will use it, so that neither the
// length rule nor the capacity checks of the toolkit ever have to end the
// run: density within 0 to max_density, at least one value, no more than
// max_grid_values, a data record no longer than the file.
bool check_grid(GridEntry& entry, std::uintmax_t file_bytes, std::string& why) {
    const auto& label = entry.label;
    const std::int64_t density = magnitude(label[label_word::npack]);
    if (density > toolkit::max_density) {
        why = entry_name(entry) + ": packing density " + std::to_string(label[label_word::npack]) +
              ", beyond " + std::to_string(toolkit::max_density);
        return false;
    }
    const std::int64_t dim1 = label[label_word::dim1], dim2 = label[label_word::dim2];
    if (dim1 < 1 || dim2 < 1) {
        why = entry_name(entry) + ": a field of " + std::to_string(dim1) + " x " +
              std::to_string(dim2) + " values holds nothing";
        return false;
    }
    // Dividing instead of multiplying keeps huge dimensions from overflowing, and dim2 is known to
    // be at least 1 here. With dim2 4096 the quotient is 4096, so a dim1 of 4096 passes and 4097
    // is refused.
    if (dim1 > max_grid_values / dim2) {
        why = entry_name(entry) + ": a record of " + std::to_string(dim1) + " x " +
              std::to_string(dim2) + " values is too large (at most " +
              std::to_string(max_grid_values) + " values)";
        return false;
    }
    std::int64_t len = 0, nwds = 0, npack = 0;
    lblchk(len, nwds, npack, label);
    entry.values = nwds;
    // The label's own words are taken out of len, which leaves the data record alone.
    entry.data_words = len - 8 * host_machine();
    // A word is 8 bytes: 101 words need 808 bytes and cannot come from a file of 800. This bounds
    // the buffers later sized from max_data_words by the real size of the file.
    if (static_cast<std::uintmax_t>(entry.data_words) * 8 > file_bytes) {
        why = entry_name(entry) + ": its data record of " + std::to_string(entry.data_words) +
              " words is longer than the whole file (cut short?)";
        return false;
    }
    return true;
}

// Why the walk stopped, in the companions' words.
std::string reason_of(const ScanStop& stop) {
    const std::int64_t number = stop.entry.number;
    switch (stop.fault) {
        case ScanFault::refused: return stop.reason;
        case ScanFault::unreadable:
            return "cannot read entry " + std::to_string(number) + ": " +
                   std::strerror(stop.failure.err);
        case ScanFault::no_data_record:
        case ScanFault::data_cut:
        case ScanFault::data_damaged: {
            GridEntry entry;
            entry.number = number;
            entry.label = stop.entry.label;
            return "cut short or damaged: " + entry_name(entry) + " has no complete data record";
        }
        default: break;
    }
    // The remaining faults concern the label record. At entry 1 nothing has shown the file to be a
    // dataset at all; further on, earlier entries have, so the file is called cut short or
    // damaged.
    return number == 1 ? std::string("not a dataset file: it does not begin with a label record")
                       : "cut short or damaged: entry " + std::to_string(number) +
                             " has no complete label record";
}

}  // namespace

bool list_entries(std::int64_t unit, std::uintmax_t file_bytes, DatasetEntries& list,
                  std::string& why) {
    list = DatasetEntries{};
    why.clear();
    if (!io::rewind(unit)) {
        why = "cannot position the file at its start";
        return false;
    }
    const std::int64_t grid = grid_kind();
    ScanChecks checks;
    checks.exact_label_records = false;
    checks.label = [&](ScannedEntry& scanned, std::string& reason) {
        if (scanned.label[label_word::kind] != grid) return true;
        GridEntry entry;
        // Number and label must be set before check_grid, whose messages name the entry by them.
        entry.number = scanned.number;
        entry.label = scanned.label;
        if (!check_grid(entry, file_bytes, reason)) return false;
        list.grids.push_back(entry);
        return true;
    };
    // For a GRID entry, back() is the one the label callback has just appended; this relies on
    // that callback having run first for the same entry. Both callbacks must therefore test the
    // kind in the same way.
    checks.entry = [&](const ScannedEntry& scanned, std::string&) {
        list.entries = scanned.number;
        if (scanned.label[label_word::kind] != grid) return true;
        list.max_values = std::max(list.max_values, list.grids.back().values);
        list.max_data_words = std::max(list.max_data_words, list.grids.back().data_words);
        return true;
    };
    ScanStop stop;
    if (toolkit::scan_dataset(unit, checks, stop)) return true;
    why = reason_of(stop);
    return false;
}

}  // namespace companion
