#include "dataset/host_form.h"
#include "dataset/label.h"
#include "dataset/records.h"
#include "io/contract.h"

namespace toolkit {

void take_label(std::span<const std::int64_t> record, std::span<std::int64_t> label) {
    const std::size_t column = static_cast<std::size_t>(host_machine() - 1);
    KELMAR_EXPECTS(label.size() >= label_word::count &&
                   record.size() >= label_word::count * (column + 1));
    // Positions never fall behind the word they fill, so the label can be
    // taken in place, word 1 first.
    for (std::size_t i = 0; i < 8; ++i)
        label[i] = record[static_cast<std::size_t>(ibufpt[i][column] - 1)];
    if (lendian()) {
        swap_characters(label[label_word::kind]);
        swap_characters(label[label_word::name]);
    }
    label[label_word::level] = level_rule(label[label_word::level]);
}

}  // namespace toolkit
