#include <cstdio>
#include <iostream>

#include "tools/nc2ds/convert.h"

namespace nc2ds {
namespace {

// The largest geopotential below which land looks like altitudes in m: a
// point 920 m high has 9000 m2 s-2.
constexpr double least_land_geopotential = 9000.0;
// ln of a surface pressure in Pa is about 11.5; no pressure on Earth has a
// log above 20, and pressures themselves in any unit lie above it.
constexpr double largest_log_pressure = 20.0;

std::string number_text(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", v);
    return text;
}

}  // namespace

void warn(const std::string& message) { std::cerr << "nc2ds: warning: " << message << '\n'; }

void check_geopotential(const Source& s, double largest) {
    if (!(largest > 0.0) || !(largest < least_land_geopotential)) return;
    warn(s.what() + ": surface_geopotential whose largest value is " + number_text(largest) +
         " m2 s-2, below 9000 (land 920 m high): these look like altitudes in m; if they are, "
         "label the variable surface_altitude with units m");
}

void check_log_pressure(const Source& s, const std::string& output, double largest) {
    if (!(largest > largest_log_pressure)) return;
    warn(output + ": LNSP records of " + s.what() + " hold values up to " + number_text(largest) +
         ", but LNSP is ln of a surface pressure in Pa (about 11.5): these look like pressures; "
         "nc2ds --kelmar takes the ln of a surface_air_pressure itself");
}

}  // namespace nc2ds
