// Plausibility warnings of the program: inputs that are read without fault
// but that no model atmosphere gives, most often a conversion mistake (a
// free-format card, a fill value left in a field, a surface pressure in hPa).
// Each kind is warned of once per run, on standard error only: the report,
// the result and the exit status are those of a run without the warning.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// The plausible ranges, bounds included.
inline constexpr double least_lapse_rate = -0.01;  // K/m
inline constexpr double most_lapse_rate = 0.02;
inline constexpr double least_sigma = 0.5;  // excluded: sigma lies in (0.5, 1]
inline constexpr double most_sigma = 1.0;
inline constexpr double least_temperature = 150.0;  // K
inline constexpr double most_temperature = 350.0;
inline constexpr double least_surface_pressure = 30000.0;  // Pa
inline constexpr double most_surface_pressure = 120000.0;
inline constexpr double least_sea_level_pressure = 85000.0;  // Pa
inline constexpr double most_sea_level_pressure = 110000.0;
// A step's sea-level pressures are implausible when more than this share
// of its points lie outside their range (a deep low or a high mountain
// region may take a few points beyond it).
inline constexpr double most_share_outside = 0.01;
// The causes the sea-level pressure warning names. A geopotential
// (m2 s-2) whose largest value over land (PHIS > 0) is no larger than
// this looks like heights in m: the highest mountains are about 8 850 m,
// and their geopotential about 87 000 m2 s-2.
inline constexpr double most_height_like_geopotential = 9000.0;
// A log of surface pressure in Pa lies near 11.5; one above this is a
// pressure itself.
inline constexpr double most_log_surface_pressure = 20.0;

// A card whose two fields (columns 11-25) are blank while its first ten
// columns hold numbers: a card written free-format, read as GAM 0 and
// NLVLUP 0.
void check_card(std::string_view line);

// A lapse rate gam outside least_lapse_rate .. most_lapse_rate.
void check_lapse_rate(double gam);

// A chosen level (its code and sigma) whose sigma is not in (0.5, 1].
void check_level(std::int64_t level, double sigma);

// The temperatures of step nt at the chosen level outside 150 .. 350 K:
// their count and the first of them.
void check_temperatures(std::int64_t nt, std::int64_t level, std::span<const double> t);

// The surface pressures exp(LNSP) of step nt outside 30 000 .. 120 000 Pa:
// their count and the first of them.
void check_surface_pressures(std::int64_t nt, std::span<const double> rlnsp);

// The sea-level pressures of step nt, when more than 1 % of them lie outside
// 85 000 .. 110 000 Pa: their count, the first of them and the range of the
// step's values, and the cause where phis (heights in m) or rlnsp (a
// pressure, not its log) points at one. One quick look at pmsl when the
// pressures are plausible, none once the warning is given.
void check_sea_level_pressures(std::int64_t nt, std::span<const double> pmsl,
                               std::span<const double> phis, std::span<const double> rlnsp);

// Both checks of a step, at the cost of one quick look at the two fields
// when they are plausible (and none once both warnings are given).
void check_fields(std::int64_t nt, std::int64_t level, std::span<const double> t,
                  std::span<const double> rlnsp);
