#include "dataset/host_form.h"
#include "dataset/records.h"

void take_label(std::span<const std::int64_t> record, std::span<std::int64_t> label) {
    const std::size_t column = static_cast<std::size_t>(host_machine() - 1);
    // Positions never fall behind the word they fill, so the label can be
    // taken in place, word 1 first.
    for (std::size_t i = 0; i < 8; ++i)
        label[i] = record[static_cast<std::size_t>(ibufpt[i][column] - 1)];
    if (lendian()) {
        swap_characters(label[0]);
        swap_characters(label[2]);
    }
    label[3] = level_rule(label[3]);
}
