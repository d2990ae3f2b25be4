/*
 * Narrows the three input fields to the same run of consecutive rows by copying each and binding
 * its read to the whole field's read_rows.
 */
#include "tools/model/fields.h"

namespace model {
namespace {

Field field_rows(const Field& whole, std::size_t first_row, std::size_t rows) {
    Field part = whole;
    part.ny = rows;
    part.lat.clear();  // the coordinates are compared and written for the whole grid only
    part.lon.clear();
    // The reader is captured by value, so it does not refer back to whole. The part's own
    // read_rows is still the whole's and counts from the whole grid's first row.
    part.read = [read_rows = whole.read_rows, first_row, rows](
                    std::size_t t, std::size_t l, std::span<double> v, std::string& why) {
        return read_rows(t, l, first_row, rows, v, why);
    };
    return part;
}

}  // namespace

Inputs rows_of(const Inputs& inputs, std::size_t first_row, std::size_t rows) {
    Inputs part = inputs;
    part.ta = field_rows(inputs.ta, first_row, rows);
    part.lnsp = field_rows(inputs.lnsp, first_row, rows);
    part.phis = field_rows(inputs.phis, first_row, rows);
    return part;
}

}  // namespace model
