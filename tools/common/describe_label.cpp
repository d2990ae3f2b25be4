/*
 * Puts a label into words for messages: kind and name as characters, the other six words as
 * numbers, with entry_name adding the entry's position in front.
 */
#include "dataset/label.h"
#include "packing/packing.h"
#include "tools/common/dataset_entries.h"

using toolkit::nc4to8;
namespace label_word = toolkit::label_word;

namespace companion {

// The span must hold at least eight words, as nothing here checks its length.
std::string describe_label(std::span<const std::int64_t> label) {
    std::string text = word_text(label[label_word::kind]) + " " +
                       std::to_string(label[label_word::nstep]) + " " +
                       word_text(label[label_word::name]);
    for (std::size_t i = 3; i < 8; ++i) text += " " + std::to_string(label[i]);
    return text;
}

std::string entry_name(const GridEntry& entry) {
    return "entry " + std::to_string(entry.number) + " (" + describe_label(entry.label) + ")";
}

std::int64_t grid_kind() { return nc4to8("GRID"); }

}  // namespace companion
