/*
 * Decides how many values a field may hold: the build's setting, or a number from the environment
 * that replaces it. take_field_capacity looks at the environment once and keeps the outcome in one
 * process-wide record, which the capacity and its description are then read from. It has to run
 * before field_capacity, which otherwise returns the build's setting. A refused setting leaves
 * that default in place and is reported again on each call.
 */
#include "io/field_capacity.h"

#include <charconv>
#include <cstdlib>

namespace io {

namespace {

struct Taken {
    bool done = false;
    bool from_environment = false;
    std::int64_t points = built_field_points;
    std::string refused;  // why the setting was refused, empty when taken
};

Taken& taken() {
    static Taken t;
    return t;
}

// Only spaces and tabs are stripped, and text made of nothing else gives an empty view. The result
// points into `text` and must not outlive it.
std::string_view without_blanks(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::string range_text() {
    return "a whole number of values from " + std::to_string(least_field_points) + " to " +
           std::to_string(most_field_points);
}

}  // namespace

// Sets `points` only on success and `why` only on failure.
bool read_field_points(std::string_view text, std::int64_t& points, std::string& why) {
    const std::string_view digits = without_blanks(text);
    std::int64_t value = 0;
    const char* end = digits.data() + digits.size();
    const auto [stop, ec] = std::from_chars(digits.data(), end, value);
    // from_chars accepts a minus sign and stops at the first character it cannot use, so both are
    // checked: "1e6" stops after the 1 and is refused. A number too large for 64 bits is reported
    // in `ec`.
    const bool whole = !digits.empty() && digits.front() != '-' && digits.front() != '+' &&
                       ec == std::errc() && stop == end;
    if (!whole || value < least_field_points || value > most_field_points) {
        why = std::string(field_points_variable) + " is \"" + std::string(text) + "\": give " +
              range_text() + " (1048576 holds a 1440 x 721 grid), or leave it unset for the " +
              "build's " + std::to_string(built_field_points);
        return false;
    }
    points = value;
    return true;
}

bool take_field_capacity(std::string& why) {
    Taken& t = taken();
    if (!t.done) {
        t.done = true;
        const char* value = std::getenv(std::string(field_points_variable).c_str());
        std::int64_t points = built_field_points;
        // An unset variable is no error and keeps the build's setting, but one that is set and
        // blank is refused.
        if (value != nullptr && read_field_points(value, points, t.refused)) {
            t.points = points;
            t.from_environment = true;
        }
    }
    if (t.refused.empty()) return true;
    why = t.refused;
    return false;
}

std::int64_t field_capacity() { return taken().points; }

std::string field_capacity_origin() {
    const Taken& t = taken();
    return "(" + std::string(field_points_variable) + "=" + std::to_string(t.points) +
           (t.from_environment ? " in the environment)" : ", the build's setting)");
}

std::string field_points_advice(std::int64_t needed) {
    const std::string name(field_points_variable);
    if (needed > most_field_points)
        return "no setting of " + name + " holds it (at most " + std::to_string(most_field_points) +
               " values)";
    // A need below the accepted minimum is raised to it, so that the advised setting is one
    // read_field_points accepts.
    const std::int64_t least = needed > least_field_points ? needed : least_field_points;
    return name + "=" + std::to_string(least) + " or more (at most " +
           std::to_string(most_field_points) + ") in the environment holds it";
}

}  // namespace io
