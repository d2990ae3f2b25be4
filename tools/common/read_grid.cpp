#include <algorithm>

#include "dataset/dataset.h"
#include "dataset/host_form.h"
#include "dataset/label.h"
#include "dataset/scan_dataset.h"
#include "tools/common/dataset_entries.h"

using namespace toolkit;

namespace companion {
namespace {

// Passes over entries until a GRID label; false at the end of the file or
// when a record is cut short.
bool next_grid_label(std::int64_t unit, std::span<std::int64_t> label) {
    const std::int64_t grid = grid_kind();
    ScannedEntry entry;
    ScanStop stop;
    for (;;) {
        if (!read_entry_label(unit, false, entry, stop)) return false;
        if (entry.label[label_word::kind] == grid) {
            std::copy(entry.label.begin(), entry.label.end(), label.begin());
            return true;
        }
        if (!pass_entry_data(unit, entry, stop)) return false;
    }
}

}  // namespace

FieldBuffers buffers_for(const DatasetEntries& list) {
    FieldBuffers b;
    b.ibuf.assign(static_cast<std::size_t>(8 + list.max_data_words), 0);
    b.field.assign(static_cast<std::size_t>(list.max_values), 0.0);
    return b;
}

// The label is read and compared with the one listed before the data
// record is read and decoded by recup2, so that a file changed since it was
// listed can never hand the toolkit's decoder a label it has to reject.
bool read_grid(std::int64_t unit, const GridEntry& entry, FieldBuffers& buffers, std::string& why) {
    const auto values = static_cast<std::size_t>(entry.values);
    const auto words = static_cast<std::size_t>(entry.data_words);
    if (buffers.field.size() < values || buffers.ibuf.size() < 8 + words) {
        why = entry_name(entry) + ": larger than the buffers made for the file";
        return false;
    }
    const std::span<std::int64_t> ibuf(buffers.ibuf.data(), 8 + words);
    if (!next_grid_label(unit, ibuf.first(8)) ||
        !std::equal(entry.label.begin(), entry.label.end(), ibuf.begin())) {
        why = "the file changed while it was read (" + entry_name(entry) + ")";
        return false;
    }
    std::int64_t length = entry.data_words;
    bool ok = false;
    rdbuf(unit, ibuf.subspan(label_word::count), length, ok);
    if (!ok) {
        why = "cut short or damaged: " + entry_name(entry) + " has no complete data record";
        return false;
    }
    flip_data(ibuf.subspan(label_word::count), ibuf[label_word::kind],
              magnitude(ibuf[label_word::npack]));
    recup2(std::span<double>(buffers.field).first(values), ibuf);
    return true;
}

}  // namespace companion
