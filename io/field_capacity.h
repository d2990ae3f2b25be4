// The field capacity of a process: how many values the fields and the
// record buffer of kelmar hold, and so the largest grid a run takes. The
// environment variable KELMAR_FIELD_POINTS sets it when a program starts;
// without it the build's setting holds. Companions that write or check
// files for kelmar (dsgen, nc2ds) take the same capacity, so that what they
// accept kelmar reads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace io {

inline constexpr std::string_view field_points_variable = "KELMAR_FIELD_POINTS";

// The capacity the build gives (cmake -DKELMAR_FIELD_POINTS=N, 18528 unless
// set), and the range a setting may take: 8192 (the sample grid of dsgen,
// 128 x 64) to 2^24 (the most values the companions decode).
inline constexpr std::int64_t built_field_points = KELMAR_FIELD_POINTS;
inline constexpr std::int64_t least_field_points = 8192;
inline constexpr std::int64_t most_field_points = 16777216;

// Reads a setting of the variable: a whole decimal number within the range,
// blanks around it allowed. False, with the reason in `why` (naming the
// variable and the range), for anything else; `points` is then unchanged.
bool read_field_points(std::string_view text, std::int64_t& points, std::string& why);

// Takes the capacity of this process from the environment, once: later
// calls return what the first found. False, with the reason in `why`, when
// the variable is set to a value read_field_points refuses; the capacity
// then stays the build's.
bool take_field_capacity(std::string& why);

// The capacity of this process: the one take_field_capacity took, or the
// build's before it was called or when the setting was refused.
std::int64_t field_capacity();

// "(KELMAR_FIELD_POINTS=18528, the build's setting)" or
// "(KELMAR_FIELD_POINTS=1048576 in the environment)": where the capacity
// came from, for the messages of a grid that does not fit.
std::string field_capacity_origin();

// What a record needing `needed` values (data words or field values) of a
// capacity asks of the user: "KELMAR_FIELD_POINTS=18529 or more (at most
// 16777216) in the environment holds it", or that no setting does.
std::string field_points_advice(std::int64_t needed);

}  // namespace io
