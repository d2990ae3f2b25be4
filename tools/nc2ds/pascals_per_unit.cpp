/*
 * Looks a unit's text up in a fixed table of factors to Pa, row by row.
 */
#include "tools/nc2ds/source.h"

namespace nc2ds {

double pascals_per_unit(const std::string& units) {
    struct Unit {
        const char* name;
        double pascals;
    };
    static constexpr Unit table[] = {
        {"Pa", 1.0},        {"pascal", 1.0},     {"pascals", 1.0},     {"N m-2", 1.0},
        {"N/m2", 1.0},      {"N/m^2", 1.0},      {"kg m-1 s-2", 1.0},  {"hPa", 100.0},
        {"mbar", 100.0},    {"millibar", 100.0}, {"millibars", 100.0}, {"mb", 100.0},
        {"daPa", 10.0},     {"kPa", 1000.0},     {"bar", 100000.0},    {"bars", 100000.0},
        {"MPa", 1000000.0}, {"atm", 101325.0},
    };
    // The match is exact, case and spaces included: "mb" gives 100, while "MB" falls through to 0.
    for (const Unit& u : table)
        if (units == u.name) return u.pascals;
    return 0.0;
}

}  // namespace nc2ds
