/*
 * Cuts the parameter card into fixed-column fields and reads them as numbers, and formats the
 * report lines that echo the card's values and a record's label.
 */
#include "driver/card.h"

#include "io/forms.h"
#include "packing/packing.h"

using toolkit::format_label;

bool read_card(std::string_view line, double& gam, std::int64_t& nlvlup, std::string& bad_field,
               std::string& bad_text) {
    line = io::card_line(line);
    const std::string_view gam_field = io::card_columns(line, 11, 10);
    const std::string_view lev_field = io::card_columns(line, 21, 5);
    if (!io::read_real_field(gam_field, gam)) {
        bad_field = "GAM";
        bad_text = gam_field;
        return false;
    }
    // GAM is read first, so a card with both fields bad names only GAM, and gam is already set
    // when NLVLUP fails.
    if (!io::read_int_field(lev_field, nlvlup)) {
        bad_field = "NLVLUP";
        bad_text = lev_field;
        return false;
    }
    return true;
}

std::string parameter_echo(double gam, std::int64_t nlvlup) {
    return " GAM=" + io::format_exp(gam, 10, 3) + " TEMP. LEVEL USED IS ILEV -" +
           io::format_int(nlvlup, 2) + " + 1/2";
}

std::string label_line(std::span<const std::int64_t> ibuf) {
    return format_label(' ', ibuf, 10, 6);
}
