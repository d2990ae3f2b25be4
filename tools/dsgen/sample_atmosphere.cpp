#include "tools/dsgen/sample_atmosphere.h"

#include <array>
#include <cmath>

namespace sample {
namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double degree = pi / 180.0;

// A mountain: peak height (m), centre (degrees E, degrees N) and the
// half-widths of its bell along longitude and latitude (degrees).
struct Mountain {
    double peak, lon, lat, wlon, wlat;
};

constexpr std::array<Mountain, 5> mountains = {{
    {5000.0, 88.0, 33.0, 14.0, 6.0},    // a high plateau in Asia
    {4000.0, 291.0, -18.0, 3.0, 18.0},  // a long, narrow range in the south
    {3000.0, 250.0, 42.0, 6.0, 12.0},   // a range in the north-west
    {2800.0, 318.0, 73.0, 10.0, 6.0},   // an ice sheet in the far north
    {2000.0, 38.0, 3.0, 6.0, 8.0},      // highlands on the equator
}};

// Longitude difference folded into -180 .. 180 degrees.
double lon_distance(double a, double b) { return std::remainder(a - b, 360.0); }

void for_each_point(const Grid& grid, std::span<double> field, auto value_at) {
    std::size_t at = 0;
    for (std::int64_t j = 0; j < grid.nlat; ++j)
        for (std::int64_t i = 0; i < grid.nlon && at < field.size(); ++i)
            field[at++] = value_at(longitude(grid, i), latitude(grid, j));
}

}  // namespace

double longitude(const Grid& grid, std::int64_t i) {
    return 360.0 * static_cast<double>(i) / static_cast<double>(grid.nlon);
}

double latitude(const Grid& grid, std::int64_t j) {
    return -90.0 + 180.0 * (static_cast<double>(j) + 0.5) / static_cast<double>(grid.nlat);
}

double height(double lon, double lat) {
    double h = 0.0;
    for (const Mountain& m : mountains) {
        const double x = lon_distance(lon, m.lon) / m.wlon;
        const double y = (lat - m.lat) / m.wlat;
        const double r2 = x * x + y * y;
        // Beyond three half-widths a bell is below 1 m: the sea stays flat.
        if (r2 < 9.0) h += m.peak * std::exp(-r2);
    }
    return h;
}

double sea_level_pressure(double lon, double lat, std::int64_t k) {
    const double phi = lat * degree, lambda = lon * degree;
    const double belts = -600.0 * std::cos(6.0 * phi);  // highs near 30 degrees, lows near 60
    const double storms = std::sin(2.0 * phi);
    const double wave =
        1500.0 * storms * storms * std::sin(3.0 * lambda - 0.4 * static_cast<double>(k));
    return 101325.0 + belts + wave;
}

double sea_level_temperature(double lon, double lat, std::int64_t k) {
    const double phi = lat * degree, lambda = lon * degree;
    const double s = std::sin(phi);
    const double wave = 3.0 * std::cos(phi) * std::cos(2.0 * lambda - 0.3 * static_cast<double>(k));
    return 300.0 - 45.0 * s * s + wave;
}

double ground_temperature(double tsl, double h) { return tsl - lapse * h; }

// The hydrostatic pressure under a constant lapse rate:
// ps = psl (ts / tsl)^(g / (R lapse)).
double ground_pressure(double psl, double tsl, double h) {
    return psl * std::pow(ground_temperature(tsl, h) / tsl, grav / (rgas * lapse));
}

// The same profile in sigma: t = ts sigma^(R lapse / g).
double temperature_at(double ts, double sigma) { return ts * std::pow(sigma, rgas * lapse / grav); }

void fill_phis(const Grid& grid, std::span<double> phis) {
    for_each_point(grid, phis, [](double lon, double lat) { return grav * height(lon, lat); });
}

void fill_lnsp(const Grid& grid, std::int64_t k, std::span<double> lnsp) {
    for_each_point(grid, lnsp, [k](double lon, double lat) {
        const double tsl = sea_level_temperature(lon, lat, k);
        return std::log(ground_pressure(sea_level_pressure(lon, lat, k), tsl, height(lon, lat)));
    });
}

void fill_temp(const Grid& grid, std::int64_t k, double sigma, std::span<double> temp) {
    for_each_point(grid, temp, [k, sigma](double lon, double lat) {
        const double ts = ground_temperature(sea_level_temperature(lon, lat, k), height(lon, lat));
        return temperature_at(ts, sigma);
    });
}

}  // namespace sample
