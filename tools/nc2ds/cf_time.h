// CF time: "UNIT since DATE" in one of the CF calendars, turned into
// seconds on one scale so that times of different files and the --start of
// the command line can be compared.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tools/common/time_options.h"

namespace nc2ds {

struct TimeReference {
    double unit_seconds = 0.0;  // seconds in one unit of the time values
    double origin = 0.0;        // the reference date, in seconds on the calendar's scale
    std::string calendar;       // the calendar's CF name, lower case
};

// The units and calendar attributes of a time coordinate (an empty calendar
// is the standard one); false with the reason for units of months or
// years, a date it cannot read or a calendar it does not know.
bool time_reference(std::string_view units, std::string_view calendar, TimeReference& ref,
                    std::string& why);

// A date in seconds on the calendar's scale; false for a calendar without
// dates.
bool date_seconds(const std::string& calendar, const companion::Date& date, double& seconds);

// The seconds of a time value on the reference's scale.
inline double time_seconds(const TimeReference& ref, double value) {
    return ref.origin + value * ref.unit_seconds;
}

}  // namespace nc2ds
