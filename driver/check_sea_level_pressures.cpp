#include <cmath>
#include <string>

#include "driver/plausible_ranges.h"
#include "driver/warn_once.h"

namespace {

// The least and the greatest of the values that are numbers.
std::string range_of(std::span<const double> v) {
    double lo = NAN, hi = NAN;
    for (double x : v) {
        lo = std::fmin(lo, x);
        hi = std::fmax(hi, x);
    }
    return exp_text(lo) + " TO " + exp_text(hi);
}

// PHIS over land (values above 0) no larger than a geopotential of heights
// in m: "; PHIS LOOKS LIKE ...", or "" when there is no land or it is higher.
std::string heights_in_metres(std::span<const double> phis) {
    double highest = 0.0;
    for (double x : phis) highest = std::fmax(highest, x);
    if (!(highest > 0.0) || highest > most_height_like_geopotential) return "";
    return "; PHIS LOOKS LIKE HEIGHTS IN M, NOT A GEOPOTENTIAL IN M2/S2: ITS LARGEST VALUE OVER LAND IS " +
           exp_text(highest);
}

// LNSP values above a log of any surface pressure: "; LNSP LOOKS LIKE ...".
std::string pressure_as_log(std::span<const double> rlnsp) {
    std::int64_t count = 0, first = -1;
    for (std::size_t i = 0; i < rlnsp.size(); ++i) {
        if (!(rlnsp[i] > most_log_surface_pressure)) continue;
        if (count++ == 0) first = static_cast<std::int64_t>(i);
    }
    if (count == 0) return "";
    return "; LNSP LOOKS LIKE A PRESSURE, NOT ITS LOGARITHM: " + std::to_string(count) +
           " VALUES ARE ABOVE 20, THE FIRST, AT POINT " + std::to_string(first + 1) + ", IS " +
           exp_text(rlnsp[static_cast<std::size_t>(first)]);
}

}  // namespace

void check_sea_level_pressures(std::int64_t nt, std::span<const double> pmsl,
                               std::span<const double> phis, std::span<const double> rlnsp) {
    if (warned(Implausible::sea_level_pressure) || !any_outside(pmsl, sea_level_pressure_range))
        return;
    const Outside out = count_outside(pmsl, sea_level_pressure_range);
    if (static_cast<double>(out.count) <= most_share_outside * static_cast<double>(pmsl.size()))
        return;
    warn_once(Implausible::sea_level_pressure,
              "STEP " + std::to_string(nt) + ": " + std::to_string(out.count) + " OF " +
                  std::to_string(pmsl.size()) +
                  " SEA-LEVEL PRESSURES LIE OUTSIDE 85000 TO 110000 PA (THE STEP'S RANGE IS " +
                  range_of(pmsl) + " PA); THE FIRST, AT POINT " + std::to_string(out.first + 1) +
                  ", IS " + exp_text(pmsl[static_cast<std::size_t>(out.first)]) + " PA" +
                  heights_in_metres(phis) + pressure_as_log(rlnsp));
}
