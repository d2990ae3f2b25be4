/*
 * Expresses times as whole counts of the longest unit that divides the step length, and turns step
 * numbers into doubles without rounding.
 */
#include "tools/ds2nc/coordinates.h"

namespace ds2nc {

TimeUnits time_units(std::int64_t step_seconds, const std::string& start) {
    struct Unit {
        const char* name;
        std::int64_t seconds;
    };
    static constexpr Unit units[] = {
        {"days", 86400}, {"hours", 3600}, {"minutes", 60}, {"seconds", 1}};
    // The units run from long to short, so 21600 seconds gives "hours since" with 6 per step.
    for (const Unit& u : units)
        if (step_seconds % u.seconds == 0)
            return {std::string(u.name) + " since " + start, step_seconds / u.seconds};
    return {};
}

bool time_values(std::span<const std::int64_t> steps, std::int64_t per_step,
                 std::vector<double>& times, std::string& why) {
    // Doubles hold each integer up to 2^53 in size exactly.
    constexpr std::int64_t exact = std::int64_t{1} << 53;
    times.clear();
    for (std::int64_t step : steps) {
        std::int64_t t = 0;
        if (__builtin_mul_overflow(step, per_step, &t) || t > exact || t < -exact) {
            why = "the time of step " + std::to_string(step) + " is too large to hold exactly";
            return false;
        }
        times.push_back(static_cast<double>(t));
    }
    return true;
}

}  // namespace ds2nc
