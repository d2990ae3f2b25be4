// Process-wide records of the sea-level pressure program.
#pragma once

#include <cstdint>
#include <span>

#include "io/field_capacity.h"

// The capacity, in values, that the build gives every field array and the
// data part of the record buffer: a run's capacity unless the environment
// variable KELMAR_FIELD_POINTS sets another when the run starts.
inline constexpr std::int64_t maxx = io::built_field_points;

// The record buffer shared with the field get and put routines: the 8-word
// label followed by maxpk data words, maxpk being the run's capacity.
struct Icom {
    std::span<std::int64_t> ibuf;
    std::int64_t maxpk = 0;
};
extern Icom icom;

// The three fields of the run's capacity: pmsl first holds the step's
// temperature, then the sea-level pressure; rlnsp the log of surface
// pressure; phis the surface geopotential. column_share holds the
// geopotential's share of the mean column temperature at each point.
struct Blanck {
    std::span<double> pmsl, rlnsp, phis, column_share;
};
extern Blanck blanck;

// Gives icom and blanck room for `capacity` values (at least 1), zero
// filled, once per process: a later call with the same capacity keeps them,
// and nothing is allocated after the first call. The memory of points a
// run never touches is not taken from the system. False when the system
// refuses the memory (the run cannot start).
bool allocate_records(std::int64_t capacity);
