/*
 * Parses CF time units and turns calendar dates into seconds. time_reference splits the text at "
 * since ", looks up the unit, lets reference_date read the date and date_seconds place it on the
 * calendar's scale, then removes the zone's offset. The small parsers share the position `at`,
 * which they move past what they accept. Day 0 is 1970-01-01 of the Gregorian calendar for the
 * Gregorian and Julian counts but the first day of year 0 for calendars of fixed years, so seconds
 * compare only within one calendar.
 */
#include "tools/nc2ds/cf_time.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>

namespace nc2ds {
namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    // The cast to unsigned char is needed because tolower is undefined for negative char values,
    // which bytes outside ASCII may have.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool unit_seconds(const std::string& unit, double& seconds) {
    struct Unit {
        std::array<const char*, 5> names;
        double seconds;
    };
    // Short lists repeat a name to fill the five places: an empty place would be a null pointer,
    // which must not be compared with a std::string.
    static const Unit units[] = {{{"seconds", "second", "secs", "sec", "s"}, 1.0},
                                 {{"minutes", "minute", "mins", "min", "min"}, 60.0},
                                 {{"hours", "hour", "hrs", "hr", "h"}, 3600.0},
                                 {{"days", "day", "d", "d", "d"}, 86400.0}};
    for (const Unit& u : units)
        for (const char* name : u.names)
            if (unit == name) {
                seconds = u.seconds;
                return true;
            }
    return false;
}

// Reads digits at `at` (an optional sign first when `sign` is true).
bool number(std::string_view text, std::size_t& at, long& value, bool sign = false) {
    // begin keeps the sign for strtol, while digits marks where the digits must start, so a sign
    // alone is not a number.
    const std::size_t begin = at;
    if (sign && at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
    const std::size_t digits = at;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
    if (at == digits) return false;
    value = std::strtol(std::string(text.substr(begin, at - begin)).c_str(), nullptr, 10);
    return true;
}

// The position moves only on a match, so callers can use this to test for an optional separator.
bool take(std::string_view text, std::size_t& at, char c) {
    if (at < text.size() && text[at] == c) {
        ++at;
        return true;
    }
    return false;
}

void blanks(std::string_view text, std::size_t& at) {
    while (at < text.size() && text[at] == ' ') ++at;
}

// [+-]HH[[:]MM] after a time of day: the zone's offset from UTC in seconds.
bool zone(std::string_view text, std::size_t& at, double& offset) {
    blanks(text, at);
    const std::string rest = lower(text.substr(at));
    // No zone at all is valid and leaves offset as the caller set it, which is 0 in
    // reference_date.
    if (rest.empty()) return true;
    if (rest == "z" || rest == "utc" || rest == "gmt") {
        at = text.size();
        return true;
    }
    if (rest[0] != '+' && rest[0] != '-') return false;
    const double sign = rest[0] == '-' ? -1.0 : 1.0;
    ++at;
    long hours = 0, minutes = 0;
    const std::size_t start = at;
    if (!number(text, at, hours)) return false;
    // The number of digits decides, not the value, as leading zeros are lost: +0530 is read as 530
    // and split into 5 hours and 30 minutes, an offset of 19800 seconds. +05 and +05:30 take the
    // other branch.
    if (at - start == 4) {  // +HHMM
        minutes = hours % 100;
        hours /= 100;
    } else if (take(text, at, ':') && !number(text, at, minutes)) {
        return false;
    }
    offset = sign * static_cast<double>(hours * 3600 + minutes * 60);
    return at == text.size();
}

// Y-M-D[(T| )h:m[:s[.f]]][zone], the reference date of CF units.
bool reference_date(std::string_view text, companion::Date& d, double& offset) {
    std::size_t at = 0;
    long year = 0, month = 0, day = 0, hour = 0, minute = 0;
    blanks(text, at);
    // The day is tested against 31 whatever the month, so February 30 passes, which is a date of
    // the 360_day calendar.
    if (!number(text, at, year, true) || !take(text, at, '-') || !number(text, at, month) ||
        !take(text, at, '-') || !number(text, at, day) || month < 1 || month > 12 || day < 1 ||
        day > 31)
        return false;
    d = companion::Date{
        static_cast<int>(year), static_cast<int>(month), static_cast<int>(day), 0, 0, 0.0};
    offset = 0.0;
    if (!take(text, at, 'T')) blanks(text, at);
    if (at == text.size()) return true;
    // A zone may follow the date directly. In "2000-01-01 +01:00" number fails at the sign without
    // moving the position, and zone then reads from there.
    if (!number(text, at, hour) || !take(text, at, ':') || !number(text, at, minute) || hour > 24 ||
        minute > 59)
        return zone(text, at, offset) && at == text.size();
    d.hour = static_cast<int>(hour);
    d.minute = static_cast<int>(minute);
    if (take(text, at, ':')) {
        const std::size_t begin = at;
        while (at < text.size() &&
               (std::isdigit(static_cast<unsigned char>(text[at])) || text[at] == '.'))
            ++at;
        if (at == begin) return false;
        d.second = std::strtod(std::string(text.substr(begin, at - begin)).c_str(), nullptr);
    }
    return zone(text, at, offset);
}

std::int64_t gregorian_days(std::int64_t y, std::int64_t m, std::int64_t d) {
    // The year is counted from March, so January and February belong to the year before and a leap
    // day falls at its end.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted by 399 to round down: year -1
    // belongs to era -1, with yoe 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    // 153 is the length of five months from March on, which gives the days before each month
    // without a table. For 1970-01-01 the year is 1969, era 4, yoe 369 and doy 306, and the sum
    // below comes to 719468 - 719468 = 0.
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
}

// The same count with a leap year every fourth year: an era is 4 years of 1461 days together. Its
// zero has no meaning of its own, as julian_days uses only differences.
std::int64_t julian_count(std::int64_t y, std::int64_t m, std::int64_t d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 3) / 4;
    const std::int64_t yoe = y - era * 4;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    return era * 1461 + yoe * 365 + yoe / 4 + doy;
}

// On the same scale as gregorian_days: 1970-01-01 of the Julian calendar is
// 1970-01-14 of the Gregorian one.
std::int64_t julian_days(std::int64_t y, std::int64_t m, std::int64_t d) {
    return julian_count(y, m, d) - julian_count(1970, 1, 1) + 13;
}

std::int64_t fixed_year_days(std::int64_t y, std::int64_t m, std::int64_t d, bool leap) {
    static constexpr std::array<int, 12> before = {0,   31,  59,  90,  120, 151,
                                                   181, 212, 243, 273, 304, 334};
    const std::int64_t extra = leap && m > 2 ? 1 : 0;
    // m indexes the table, so it must be 1 to 12. March 1 adds 59 days in a year of 365 days and
    // 60 in one of 366.
    return y * (leap ? 366 : 365) + before[static_cast<std::size_t>(m - 1)] + extra + d - 1;
}

}  // namespace

bool date_seconds(const std::string& calendar, const companion::Date& date, double& seconds) {
    const std::int64_t y = date.year, m = date.month, d = date.day;
    std::int64_t days = 0;
    // The mixed calendar changes over after 1582-10-04. That date gives day -141428 by the Julian
    // count and 1582-10-15 gives -141427 by the Gregorian one, so the scale runs on without a gap.
    if (calendar == "standard" || calendar == "gregorian")
        days = (y < 1582 || (y == 1582 && (m < 10 || (m == 10 && d < 15))))
                   ? julian_days(y, m, d)
                   : gregorian_days(y, m, d);
    else if (calendar == "proleptic_gregorian")
        days = gregorian_days(y, m, d);
    else if (calendar == "julian")
        days = julian_days(y, m, d);
    else if (calendar == "noleap" || calendar == "365_day")
        days = fixed_year_days(y, m, d, false);
    else if (calendar == "all_leap" || calendar == "366_day")
        days = fixed_year_days(y, m, d, true);
    else if (calendar == "360_day")
        days = y * 360 + (m - 1) * 30 + d - 1;
    else
        return false;
    seconds =
        static_cast<double>(days) * 86400.0 + date.hour * 3600.0 + date.minute * 60.0 + date.second;
    return true;
}

bool time_reference(std::string_view units, std::string_view calendar, TimeReference& ref,
                    std::string& why) {
    ref = TimeReference{};
    ref.calendar = calendar.empty() ? std::string("standard") : lower(calendar);
    const std::string text(units);
    // Lowering keeps the length, so the position found also holds in text. The date is cut from
    // text itself, 7 characters further on, because reference_date expects a capital T.
    const std::size_t since = lower(text).find(" since ");
    if (since == std::string::npos) {
        why = "time units \"" + text + "\" are not UNIT since DATE";
        return false;
    }
    std::string unit = lower(text.substr(0, since));
    // For a unit of blanks only, find_first_not_of gives npos, and min turns that into erasing the
    // whole string, which then fails as unknown.
    unit.erase(0, std::min(unit.size(), unit.find_first_not_of(' ')));
    if (!unit_seconds(unit, ref.unit_seconds)) {
        why = "time units \"" + text +
              "\": only seconds, minutes, hours and days are steps of a fixed length";
        return false;
    }
    companion::Date date;
    double offset = 0.0;
    if (!reference_date(std::string_view(text).substr(since + 7), date, offset)) {
        why = "time units \"" + text + "\": the date cannot be read";
        return false;
    }
    if (!date_seconds(ref.calendar, date, ref.origin)) {
        why = "calendar \"" + ref.calendar + "\" is not a CF calendar with dates";
        return false;
    }
    // A zone east of UTC is ahead of it, so its offset is subtracted: 12:00 +01:00 becomes 11:00
    // UTC.
    ref.origin -= offset;
    return true;
}

}  // namespace nc2ds
