#include "dataset/dataset.h"
#include "dataset/host_form.h"
#include "io/unit.h"

namespace toolkit {

namespace {

// Words 1 to max(length, 0) of `words`; false when it holds fewer.
bool first_words(std::span<const std::int64_t> words, std::int64_t length,
                 std::span<const std::int64_t>& taken) {
    const std::int64_t count = length > 0 ? length : 0;
    if (static_cast<std::uint64_t>(count) > words.size()) return false;
    taken = words.first(static_cast<std::size_t>(count));
    return true;
}

}  // namespace

void wrtent(std::int64_t nf, std::span<const std::int64_t> label, std::int64_t lhead,
            std::span<const std::int64_t> data, std::int64_t length, bool& label_ok,
            bool& data_ok) {
    label_ok = data_ok = false;
    std::span<const std::int64_t> label_words, data_words;
    if (!first_words(label, lhead, label_words)) return;
    if (!first_words(data, length, data_words)) {
        // Words the buffer does not hold cannot be written: the label
        // record goes alone, as a separate record write would leave it.
        bool ok = false;
        wrtbuf(nf, label, lhead, ok);
        label_ok = ok;
        return;
    }
    // The two records reach the file together, and through to it: a full
    // device or a file that cannot be written fails this entry, at the
    // record the failed write was in, not a later flush after the run has
    // reported its records as saved.
    switch (io::write_entry(nf, label_words, data_words, record_width())) {
        case io::EntryWrite::written: data_ok = true; [[fallthrough]];
        case io::EntryWrite::data_failed: label_ok = true; break;
        case io::EntryWrite::label_failed: break;
    }
}

}  // namespace toolkit
