#include <algorithm>

#include "dataset/dataset.h"
#include "dataset/host_form.h"
#include "dataset/label.h"
#include "io/unit.h"
#include "tools/common/dataset_entries.h"

namespace companion {
namespace {

// Checks a GRID label the way the readers will use it, so that neither the
// length rule nor the capacity checks of the toolkit ever have to end the
// run: density within 0 to 32, at least one value, no more than
// max_grid_values, a data record no longer than the file.
bool check_grid(GridEntry& entry, std::uintmax_t file_bytes, std::string& why) {
    const auto& label = entry.label;
    const std::int64_t density = magnitude(label[label_word::npack]);
    if (density > 32) {
        why = entry_name(entry) + ": packing density " + std::to_string(label[label_word::npack]) +
              ", beyond 32";
        return false;
    }
    const std::int64_t dim1 = label[label_word::dim1], dim2 = label[label_word::dim2];
    if (dim1 < 1 || dim2 < 1) {
        why = entry_name(entry) + ": a field of " + std::to_string(dim1) + " x " +
              std::to_string(dim2) + " values holds nothing";
        return false;
    }
    if (dim1 > max_grid_values / dim2) {
        why = entry_name(entry) + ": a record of " + std::to_string(dim1) + " x " +
              std::to_string(dim2) + " values is too large (at most " +
              std::to_string(max_grid_values) + " values)";
        return false;
    }
    std::int64_t len = 0, nwds = 0, npack = 0;
    lblchk(len, nwds, npack, label);
    entry.values = nwds;
    entry.data_words = len - 8 * host_machine();
    if (static_cast<std::uintmax_t>(entry.data_words) * 8 > file_bytes) {
        why = entry_name(entry) + ": its data record of " + std::to_string(entry.data_words) +
              " words is longer than the whole file (cut short?)";
        return false;
    }
    return true;
}

// The label record of entry `number`; false at a clean end of the file
// (why empty) or when the record is not a label record (why set).
bool read_label(std::int64_t unit, std::int64_t number, std::array<std::int64_t, 8>& label,
                std::string& why) {
    std::int64_t length = 8;
    bool ok = false;
    rdbuf(unit, label, length, ok);
    if (ok) {
        take_label(label, label);
        return true;
    }
    if (length == 0) return false;  // end of file between entries
    why = number == 1 ? std::string("not a dataset file: it does not begin with a label record")
                      : "cut short or damaged: entry " + std::to_string(number) +
                            " has no complete label record";
    return false;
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
    for (std::int64_t number = 1;; ++number) {
        GridEntry entry;
        entry.number = number;
        if (!read_label(unit, number, entry.label, why)) return why.empty();
        std::int64_t length = 1;
        bool ok = false;
        rdskip(unit, length, ok);
        if (!ok) {
            why = "cut short or damaged: " + entry_name(entry) +
                  " has no complete data record";
            return false;
        }
        list.entries = number;
        if (entry.label[label_word::kind] != grid) continue;
        if (!check_grid(entry, file_bytes, why)) return false;
        list.max_values = std::max(list.max_values, entry.values);
        list.max_data_words = std::max(list.max_data_words, entry.data_words);
        list.grids.push_back(entry);
    }
}

}  // namespace companion
