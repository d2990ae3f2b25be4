/*
 * Parses the time options given as text. step_length turns a count with an optional unit into
 * seconds, start_date checks fixed character positions through digits and writes its results only
 * on success, and calendar_name matches a name exactly, case included.
 */
#include "tools/common/time_options.h"

#include <array>
#include <cstdio>

#include "tools/common/command_line.h"

namespace companion {
namespace {

bool digits(std::string_view text, std::size_t at, std::size_t count, int low, int high,
            int& value) {
    if (at + count > text.size()) return false;
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    return value >= low && value <= high;
}

}  // namespace

bool step_length(std::string_view text, std::int64_t& seconds) {
    std::int64_t unit = 1;
    if (!text.empty()) {
        switch (text.back()) {
            case 's': unit = 1; break;
            case 'm': unit = 60; break;
            case 'h': unit = 3600; break;
            case 'd': unit = 86400; break;
            default: unit = 0;
        }
        // "6h" loses its suffix and becomes 6 x 3600 = 21600; the last character of "90" is no
        // unit, so it stays and the number counts seconds.
        if (unit != 0)
            text.remove_suffix(1);
        else
            unit = 1;
    }
    std::int64_t n = 0;
    // A product beyond 64 bits is refused, and seconds then holds no usable value.
    return whole_number(text, n) && n > 0 && !__builtin_mul_overflow(n, unit, &seconds);
}

bool start_date(std::string_view text, std::string& normalised, Date& date) {
    int year, month, day, hour = 0, minute = 0, second = 0;
    // The size is tested before text[4] is read, since indexing a string_view is not checked.
    if (!digits(text, 0, 4, 0, 9999, year) || text.size() < 10 || text[4] != '-' ||
        !digits(text, 5, 2, 1, 12, month) || text[7] != '-' || !digits(text, 8, 2, 1, 31, day))
        return false;
    // The length must be 10, 16 or 19: "1979-01-01T06:30" has 16 characters and gives "1979-01-01
    // 06:30:00".
    if (text.size() > 10) {
        if ((text[10] != 'T' && text[10] != ' ') || text.size() < 16 ||
            !digits(text, 11, 2, 0, 23, hour) || text[13] != ':' ||
            !digits(text, 14, 2, 0, 59, minute))
            return false;
        // The range goes up to 60 to admit a leap second.
        if (text.size() != 16 &&
            (text.size() != 19 || text[16] != ':' || !digits(text, 17, 2, 0, 60, second)))
            return false;
    }
    char out[32];
    std::snprintf(out, sizeof out, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute,
                  second);
    normalised = out;
    date = Date{year, month, day, hour, minute, static_cast<double>(second)};
    return true;
}

bool start_date(std::string_view text, std::string& normalised) {
    Date date;
    return start_date(text, normalised, date);
}

bool calendar_name(std::string_view text) {
    static constexpr std::array<std::string_view, 10> names = {
        "standard", "gregorian", "proleptic_gregorian",
        "noleap",   "365_day",   "all_leap",
        "366_day",  "360_day",   "julian",
        "none"};
    for (std::string_view n : names)
        if (text == n) return true;
    return false;
}

}  // namespace companion
