/*
 * Warns of a card whose numbers stand in the ignored columns 1-10 while both parameter fields are
 * blank, and would therefore be read as zeros.
 */
#include <string>

#include "driver/plausibility.h"
#include "driver/warn_once.h"
#include "io/forms.h"

namespace {

// Columns 1-10 hold numbers: at least one blank-separated word, and every
// word a number as a card field reads it.
bool holds_numbers(std::string_view columns) {
    bool any = false;
    for (std::size_t at = 0; at < columns.size();) {
        at = columns.find_first_not_of(' ', at);
        // Only blanks are left. An all-blank field ends here on the first pass with any still
        // false, so it does not count as numbers.
        if (at == std::string_view::npos) break;
        std::size_t end = columns.find(' ', at);
        if (end == std::string_view::npos) end = columns.size();
        double value = 0.0;
        if (!io::read_real_field(columns.substr(at, end - at), value)) return false;
        any = true;
        at = end;
    }
    return any;
}

bool blank(std::string_view columns) {
    return columns.find_first_not_of(' ') == std::string_view::npos;
}

}  // namespace

void check_card(std::string_view line) {
    const std::string_view comment = io::card_columns(line, 1, 10);
    // The 15 columns from 11 span both fields (11-25), so a single character in either one is
    // enough to skip the warning.
    if (!blank(io::card_columns(line, 11, 15)) || !holds_numbers(comment)) return;
    warn_once(Implausible::card,
              "THE CARD'S FIELDS GAM (COLUMNS 11-20) AND NLVLUP (COLUMNS 21-25) ARE BLANK, BUT "
              "COLUMNS 1-10 HOLD NUMBERS: \"" +
                  std::string(comment) + "\"; THE CARD IS READ AS GAM = 0 AND NLVLUP = 0");
}
