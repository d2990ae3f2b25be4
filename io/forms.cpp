/*
 * Turns numbers into fixed report columns and reads numbers out of card columns. The formatters
 * build the full text first and leave padding or asterisks for a long text to right_justify. On
 * the card side, card_line and card_columns return views into the caller's line, which must
 * outlive them, and the two readers parse a copy with the blanks squeezed out. Nothing is kept
 * between calls.
 */
#include "io/forms.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace io {
namespace {

// A width of zero or less gives an empty text, tested before the cast, which would turn -1 into a
// huge size.
std::string right_justify(std::string_view text, int width) {
    if (width <= 0) return {};
    auto w = static_cast<std::size_t>(width);
    if (text.size() > w) return std::string(w, '*');
    return std::string(w - text.size(), ' ').append(text);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The field without its blanks.
std::string squeeze(std::string_view field) {
    std::string s;
    for (char c : field)
        if (c != ' ') s.push_back(c);
    return s;
}

}  // namespace

std::string format_int(std::int64_t v, int width) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(v));
    return right_justify(text, width);
}

std::string format_exp(double v, int width, int digits) {
    if (std::isnan(v)) return right_justify("NaN", width);
    if (std::isinf(v)) return right_justify(v < 0 ? "-Infinity" : "Infinity", width);
    if (digits < 1 || digits > 30)
        return std::string(static_cast<std::size_t>(std::max(width, 0)), '*');
    // d.ddd...E+xx gives the digits, already rounded to `digits` figures.
    char text[64];
    // One digit stands before the point, so digits - 1 follow it: 0.0065 with 3 digits prints
    // 6.50E-03, giving mantissa 650 and exponent -3 + 1 = -2. A carry from rounding is already in
    // the text: 0.9996 prints 1.00E+00 and ends as 0.100E+01.
    std::snprintf(text, sizeof text, "%.*E", digits - 1, std::fabs(v));
    std::string mantissa;
    const char* p = text;
    for (; *p != 'E'; ++p)
        if (is_digit(*p)) mantissa.push_back(*p);
    // Zero keeps exponent 0; the added 1 would print it as 0.000E+01.
    long exponent = v == 0.0 ? 0 : std::strtol(p + 1, nullptr, 10) + 1;
    char exp_text[16];
    long mag = exponent < 0 ? -exponent : exponent;
    if (mag > 999) return std::string(static_cast<std::size_t>(std::max(width, 0)), '*');
    if (mag <= 99)
        std::snprintf(exp_text, sizeof exp_text, "E%c%02ld", exponent < 0 ? '-' : '+', mag);
    else
        std::snprintf(exp_text, sizeof exp_text, "%c%03ld", exponent < 0 ? '-' : '+', mag);
    std::string sign = std::signbit(v) && v != 0.0 ? "-" : "";
    std::string full = sign + "0." + mantissa + exp_text;
    // -0.0065 with 3 digits takes 10 characters; in 9 columns it becomes -.650E-02.
    if (width > 0 && full.size() > static_cast<std::size_t>(width))
        full = sign + "." + mantissa + exp_text;  // the optional leading zero goes first
    return right_justify(full, width);
}

std::string_view card_line(std::string_view line) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    return line;
}

std::string_view card_columns(std::string_view line, int first, int width) {
    auto start = static_cast<std::size_t>(first - 1);
    if (start >= line.size()) return {};
    return line.substr(start, static_cast<std::size_t>(width));
}

bool read_real_field(std::string_view field, double& value) {
    const std::string s = squeeze(field);
    std::size_t i = 0;
    std::string text;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) text.push_back(s[i++]);
    bool digits = false, point = false;
    for (; i < s.size(); ++i) {
        if (is_digit(s[i])) {
            digits = true;
            text.push_back(s[i]);
        } else if (s[i] == '.' && !point) {
            point = true;
            text.push_back('.');
        } else {
            break;
        }
    }
    // strtod knows neither D nor a bare sign, so the exponent is rebuilt with E: 1.5D3 becomes
    // 1.5E3 and 1.5-3 becomes 1.5E-3.
    if (i < s.size()) {
        if (!digits) return false;
        std::size_t e = i;
        if (s[e] == 'E' || s[e] == 'e' || s[e] == 'D' || s[e] == 'd') ++e;
        std::string exp_text = "E";
        if (e < s.size() && (s[e] == '+' || s[e] == '-'))
            exp_text.push_back(s[e++]);
        else if (e == i)
            return false;  // neither an exponent letter nor a sign
        std::size_t first_digit = e;
        for (; e < s.size() && is_digit(s[e]); ++e) exp_text.push_back(s[e]);
        if (e != s.size() || e == first_digit) return false;
        text += exp_text;
    }
    if (!digits) {
        if (!s.empty()) return false;
        value = 0.0;
        return true;
    }
    value = std::strtod(text.c_str(), nullptr);
    // A number too large for a double, such as 1E999, is refused, but value already holds the
    // infinity by then.
    return std::isfinite(value);
}

bool read_int_field(std::string_view field, std::int64_t& value) {
    const std::string s = squeeze(field);
    if (s.empty()) {
        value = 0;
        return true;
    }
    std::size_t i = (s[0] == '+' || s[0] == '-') ? 1 : 0;
    if (i == s.size()) return false;
    std::uint64_t mag = 0;
    const std::uint64_t limit =
        s[0] == '-' ? std::uint64_t{1} << 63
                    : static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    for (; i < s.size(); ++i) {
        if (!is_digit(s[i])) return false;
        auto d = static_cast<std::uint64_t>(s[i] - '0');
        // Tested before multiplying, so that mag cannot wrap: at 922337203685477580 a next digit 7
        // passes for a positive number and 8 is refused.
        if (mag > (limit - d) / 10) return false;
        mag = mag * 10 + d;
    }
    // Negated as unsigned, since 2^63 has no positive signed form.
    value = s[0] == '-' ? static_cast<std::int64_t>(0 - mag) : static_cast<std::int64_t>(mag);
    return true;
}

}  // namespace io
