// The options that tie the toolkit's step numbers to CF time, shared by
// ds2nc (steps to time) and nc2ds (time to steps): a step length, the date
// of step 0, and the CF calendars.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace companion {

// A date and time of day as written on the command line or in CF units.
struct Date {
    int year = 0, month = 1, day = 1, hour = 0, minute = 0;
    double second = 0.0;
};

// N, Ns, Nm, Nh or Nd: a positive number of seconds, minutes, hours or days.
bool step_length(std::string_view text, std::int64_t& seconds);

// YYYY-MM-DD, then optionally T or a blank and HH:MM or HH:MM:SS; the date
// as "YYYY-MM-DD HH:MM:SS" in `normalised` and its parts in `date`.
bool start_date(std::string_view text, std::string& normalised, Date& date);
bool start_date(std::string_view text, std::string& normalised);

// The CF calendar names.
bool calendar_name(std::string_view text);

}  // namespace companion
