// The reduction of surface pressure to mean sea level, point by point.
#pragma once

#include <cstdint>
#include <span>

inline constexpr double grav = 9.80616;  // gravitational acceleration, m s-2
inline constexpr double rgas = 287.04;   // gas constant of dry air, J kg-1 K-1

// Replaces the temperature T(i) in pmsl by the sea-level pressure
//   ts   = (gam * 8000) * (1 - siglow) + T(i)
//   tbar = ts + ((gam * 0.5) * phis(i)) / grav
//   pmsl = exp(phis(i) / (tbar * rgas) + rlnsp(i))
// for every point of pmsl (and no further than rlnsp and phis reach), in
// that grouping, with exp the correctly rounded exponential of
// driver/exponential.h. Returns the index (from 0) of the first point at which the
// formula overflowed, divided by zero or met a value that is not finite
// (its result is then infinite or not a number, or 0 for a negative
// geopotential over a zero column temperature), or -1 when all are sound.
std::int64_t reduce_to_sea_level(std::span<double> pmsl, std::span<const double> rlnsp,
                                 std::span<const double> phis, double gam, double siglow);

// The geopotential's share of the mean column temperature at each point,
// ((gam * 0.5) * phis(i)) / grav, for as many points as both spans hold.
// It is the same at every step, so the program works it out once.
void column_shares(std::span<double> share, std::span<const double> phis, double gam);

// reduce_to_sea_level with the shares given (tbar = ts + share(i)), for
// the points that all four spans hold: the same results bit for bit, with
// one division per point fewer.
std::int64_t reduce_to_sea_level(std::span<double> pmsl, std::span<const double> rlnsp,
                                 std::span<const double> phis, std::span<const double> share,
                                 double gam, double siglow);
