// Fixed-column forms of the report lines and of the parameter cards.
//
// Report numbers stand right-justified in a stated number of columns; a
// number that does not fit fills its columns with asterisks. Card fields are
// read as fixed columns of a line in which blanks count for nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace io {

// `v` right-justified in `width` columns, or `width` asterisks.
std::string format_int(std::int64_t v, int width);

// `v` in exponent form, 0.dddE+ee, right-justified in `width` columns with
// `digits` digits after the decimal point: 0.0065 in 10 columns with 3
// digits is " 0.650E-02", zero is " 0.000E+00". Exponents beyond two digits
// take the form 0.ddd+eee. Asterisks when it does not fit.
std::string format_exp(double v, int width, int digits);

// A card line as read, without the carriage return of a Windows line end.
std::string_view card_line(std::string_view line);

// The columns first .. first + width - 1 (counted from 1) of a card line;
// columns past the end of the line read as blanks.
std::string_view card_columns(std::string_view line, int first, int width);

// A real card field: optional sign, digits with a decimal point anywhere (a
// whole number without one), then optionally an exponent (E or D with an
// optional sign, or a sign alone, followed by digits). Blanks anywhere count
// for nothing and an all-blank field is zero. False when the text is not a
// number.
bool read_real_field(std::string_view field, double& value);

// An integer card field: optional sign and digits, blanks counting for
// nothing, all-blank zero. False when the text is not a number or does not
// fit a 64-bit integer.
bool read_int_field(std::string_view field, std::int64_t& value);

}  // namespace io
