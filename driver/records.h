// Process-wide records of the sea-level pressure program.
#pragma once

#include <array>
#include <cstdint>

// Capacity, in values, of every field array and of the data part of the
// record buffer.
inline constexpr std::int64_t maxx = KELMAR_FIELD_POINTS;

// The record buffer shared with the field get and put routines: the 8-word
// label followed by maxx data words.
struct Icom {
    std::array<std::int64_t, 8 + maxx> ibuf{};
};
extern Icom icom;

// The three fields: pmsl first holds the step's temperature, then the
// sea-level pressure; rlnsp the log of surface pressure; phis the surface
// geopotential.
struct Blanck {
    std::array<double, maxx> pmsl{};
    std::array<double, maxx> rlnsp{};
    std::array<double, maxx> phis{};
};
extern Blanck blanck;
