/*
 * Works out a whole step number for each time of a source, by a rule that depends on the kind of
 * time axis. Step numbers are taken as they are; CF times are counted in steps from the start date
 * or, with no step length, numbered 1, 2, 3; a source without times gets the one step 0. On false,
 * why says what stopped it and the list of steps may be partly filled.
 */
#include <cmath>
#include <cstdio>

#include "tools/nc2ds/source.h"

namespace nc2ds {
namespace {

constexpr double exact = 9007199254740992.0;  // 2^53: doubles hold whole numbers up to it

std::string time_at(const Source& s, std::size_t i) {
    char value[32];
    std::snprintf(value, sizeof value, "%.17g", s.time.values[i]);
    return s.shape.names[static_cast<std::size_t>(s.time_pos)] + "[" + std::to_string(i) +
           "] = " + value;
}

bool step_numbers(Source& s, std::string& why) {
    for (std::size_t i = 0; i < s.time.values.size(); ++i) {
        const double v = s.time.values[i];
        // Written so that NaN fails as well; within 2^53 the cast to an integer is exact.
        if (!(std::fabs(v) <= exact) || v != std::trunc(v)) {
            why = s.what() + ": the time coordinate has no units, so it holds step numbers, but " +
                  time_at(s, i) + " is not a whole number";
            return false;
        }
        s.time.steps.push_back(static_cast<std::int64_t>(v));
    }
    return true;
}

// (time - start) / length for every time, each a whole number of steps.
bool steps_from_start(const Options& o, Source& s, std::string& why) {
    double start = 0.0;
    if (!date_seconds(s.time.reference.calendar, o.start, start)) {
        why = s.what() + ": calendar " + s.time.reference.calendar + " has no dates for --start";
        return false;
    }
    const double length = static_cast<double>(o.step_seconds);
    for (std::size_t i = 0; i < s.time.values.size(); ++i) {
        // Six hours after the start is 21600 s, which makes step 12 at a length of 1800 s; times
        // before the start give negative steps.
        const double seconds = time_seconds(s.time.reference, s.time.values[i]) - start;
        // Seconds are rounded first, because a time stored as a fraction of a day may not come out
        // whole; more than a millisecond off is refused.
        const double whole = std::round(seconds);
        const double steps = whole / length;
        if (!(std::fabs(seconds - whole) <= 1e-3) || steps != std::trunc(steps) ||
            !(std::fabs(steps) <= exact)) {
            why = s.what() + ": " + time_at(s, i) + " is not a whole number of steps of " +
                  std::to_string(o.step_seconds) + " s from " + o.start_text;
            return false;
        }
        s.time.steps.push_back(static_cast<std::int64_t>(steps));
    }
    return true;
}

}  // namespace

bool assign_steps(const Options& o, Source& s, std::string& why) {
    // The helpers append, so steps from an earlier call must go first.
    s.time.steps.clear();
    switch (s.time.kind) {
        case TimeKind::none: s.time.steps = {0}; return true;
        case TimeKind::steps:
            if (o.step_seconds != 0) {
                why = s.what() +
                      ": the time coordinate holds step numbers, not CF times, so "
                      "--step-length and --start do not apply";
                return false;
            }
            return step_numbers(s, why);
        case TimeKind::cf:
            if (o.step_seconds != 0) return steps_from_start(o, s, why);
            for (std::size_t i = 0; i < s.time.values.size(); ++i)
                s.time.steps.push_back(static_cast<std::int64_t>(i) + 1);
            return true;
    }
    return false;
}

}  // namespace nc2ds
