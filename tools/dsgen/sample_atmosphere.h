// The sample atmosphere of dsgen: a global grid with a few mountains, a
// sea-level pressure with subtropical highs, subpolar lows and travelling
// waves, and a standard-atmosphere temperature profile with the lapse rate
// 0.0065 K/m. The surface pressure is the sea-level pressure carried up to
// the ground along that profile, so that kelmar, reducing it again, finds
// the sea-level pressure back, over the mountains as over the sea.
#pragma once

#include <cstdint>
#include <span>

namespace sample {

inline constexpr double grav = 9.80616;  // m s-2, as kelmar uses it
inline constexpr double rgas = 287.04;   // J kg-1 K-1, as kelmar uses it
inline constexpr double lapse = 0.0065;  // K m-1

struct Grid {
    std::int64_t nlon;  // dim1, from longitude 0 eastwards
    std::int64_t nlat;  // dim2, rows from south to north
};

// Longitude of column i and latitude of row j, in degrees: columns start at
// 0 E, rows at the centres of nlat equal bands from the south pole.
double longitude(const Grid& grid, std::int64_t i);
double latitude(const Grid& grid, std::int64_t j);

// Height of the ground in m: a few mountains, the highest about 5000 m,
// and 0 over the sea.
double height(double lon, double lat);

// Sea-level pressure (Pa) and sea-level temperature (K) of a point at
// step number k (0 for the first step).
double sea_level_pressure(double lon, double lat, std::int64_t k);
double sea_level_temperature(double lon, double lat, std::int64_t k);

// The profile: temperature at the ground, the pressure there, and the
// temperature at sigma = p / ps.
double ground_temperature(double tsl, double h);
double ground_pressure(double psl, double tsl, double h);
double temperature_at(double ts, double sigma);

// Fields of grid.nlon x grid.nlat values, row by row from the south.
void fill_phis(const Grid& grid, std::span<double> phis);
void fill_lnsp(const Grid& grid, std::int64_t k, std::span<double> lnsp);
void fill_temp(const Grid& grid, std::int64_t k, double sigma, std::span<double> temp);

}  // namespace sample
