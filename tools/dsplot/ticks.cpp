/*
 * Places the ticks of the colour bar and of the map's edges. The three tick functions try steps
 * from fine to coarse and return the first set whose texts do not crowd each other, or an empty
 * list when none fits. Positions stay in the axis's own measure; pixels enter only in the spacing
 * tests. row_latitudes supplies the rows that latitude_ticks searches, in storage order.
 */
#include "tools/dsplot/ticks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/common/gaussian_latitudes.h"
#include "tools/common/row_latitudes.h"
#include "tools/dsplot/picture.h"

namespace dsplot {
namespace {

constexpr std::int64_t gap = 8;  // pixels between two tick texts

// The value in as few digits as the step between ticks needs.
std::string value_text(double v, double step) {
    char text[40];
    const double big = std::max(std::fabs(v), std::fabs(step));
    if (big >= 1e7 || step < 1e-4) {
        std::snprintf(text, sizeof text, "%.3g", v);
    } else {
        // A step of 0.05 has -log10 = 1.3 and gets 2 decimals; 20 gives a negative number, raised
        // to 0. The 1e-9 keeps a rounding error at 0.1 from asking for 2 decimals instead of 1.
        const int decimals = std::max(0, static_cast<int>(std::ceil(-std::log10(step) - 1e-9)));
        // -0.0 also equals 0.0, so it is printed without a minus sign.
        std::snprintf(text, sizeof text, "%.*f", decimals, v == 0.0 ? 0.0 : v);
    }
    return text;
}

// The n-th round step from 1, 2, 5 x 10^k at or above `raw`.
double round_step(double raw, int further) {
    // raw must be above 0 for the logarithm. For 0.03 the exponent is -2; 0.01 and 0.02 fall
    // short, so the step is 0.05, and with further = 1 the mantissa wraps round to give 0.1.
    static constexpr double mantissas[] = {1.0, 2.0, 5.0};
    int exponent = static_cast<int>(std::floor(std::log10(raw)));
    int k = 0;
    while (mantissas[k] * std::pow(10.0, exponent) < raw * (1 - 1e-12)) {
        if (++k == 3) k = 0, ++exponent;
    }
    for (; further > 0; --further)
        if (++k == 3) k = 0, ++exponent;
    return mantissas[k] * std::pow(10.0, exponent);
}

bool spaced(const std::vector<Tick>& ticks, double pixels_per_unit) {
    for (std::size_t k = 1; k < ticks.size(); ++k) {
        const double distance = (ticks[k].at - ticks[k - 1].at) * pixels_per_unit;
        // Texts are centred on their ticks, so half of each lies between the two.
        const double needed =
            static_cast<double>(text_width(ticks[k].text) + text_width(ticks[k - 1].text)) / 2 +
            gap;
        if (distance < needed) return false;
    }
    return true;
}

std::string degrees(int value, const char* positive, const char* negative, const char* zero) {
    if (value == 0) return zero;
    return std::to_string(std::abs(value)) + (value > 0 ? positive : negative);
}

}  // namespace

std::vector<Tick> value_ticks(double min, double max, std::int64_t width) {
    // The range is a divisor below, so it has to be positive and finite.
    if (!(max > min) || !std::isfinite(max - min)) {
        char text[40];
        std::snprintf(text, sizeof text, "%.7G", min);
        return {{0.5, text}};
    }
    const double range = max - min;
    const double pixels = static_cast<double>(std::max<std::int64_t>(width - 1, 1));
    for (int further = 0; further < 12; ++further) {
        // From 0 to 100 the raw step is 12.5, which gives 20; if those texts are too close, 50 and
        // then 100 are tried.
        const double step = round_step(range / 8, further);
        std::vector<Tick> ticks;
        for (double k = std::ceil(min / step); k * step <= max * (1 + 1e-12) + 1e-300; k += 1.0) {
            const double v = k * step;
            ticks.push_back({(v - min) / range, value_text(v, step)});
            // Where the values are huge beside their range, k can be too large for adding 1 to
            // change it; this limit then ends the loop.
            if (ticks.size() > 64) break;
        }
        if (!ticks.empty() && spaced(ticks, pixels)) return ticks;
    }
    return {};
}

std::vector<Tick> longitude_ticks(std::int64_t dim1, std::int64_t cell) {
    const double columns_per_degree = static_cast<double>(dim1) / 360.0;
    for (int step : {30, 60, 90, 180}) {
        std::vector<Tick> ticks;
        for (int lon = 0; lon < 360; lon += step)
            ticks.push_back({lon * columns_per_degree, lon <= 180
                                                           ? degrees(lon, "E", "W", "0")
                                                           : degrees(lon - 360, "E", "W", "0")});
        for (Tick& t : ticks)
            if (t.text == "180E") t.text = "180";
        // One unit of a longitude tick is a column, so the cell is its width in pixels.
        if (spaced(ticks, static_cast<double>(cell))) return ticks;
    }
    return {};
}

std::vector<Tick> latitude_ticks(std::span<const double> lat, std::int64_t cell) {
    if (lat.size() < 2) return {};
    for (int step : {15, 30, 45, 90}) {
        std::vector<Tick> ticks;
        for (int value = -90; value <= 90; value += step) {
            // The row position of this latitude, between the two rows about it.
            for (std::size_t j = 0; j + 1 < lat.size(); ++j) {
                const double a = lat[j], b = lat[j + 1];
                // The product is not positive when the value lies between the two rows, whichever
                // is larger, so both row orders work. Between rows at 10 and 20, latitude 15 lands
                // at j + 0.5. A latitude exactly on a row fits two pairs, and the break keeps it
                // to one tick.
                if ((value - a) * (value - b) <= 0 && a != b) {
                    ticks.push_back({static_cast<double>(j) + (value - a) / (b - a),
                                     degrees(value, "N", "S", "EQ")});
                    break;
                }
            }
        }
        // With rows from the north, rising latitudes give falling positions; the spacing test
        // needs them rising.
        std::sort(ticks.begin(), ticks.end(),
                  [](const Tick& x, const Tick& y) { return x.at < y.at; });
        bool room = true;
        for (std::size_t k = 1; k < ticks.size(); ++k)
            if ((ticks[k].at - ticks[k - 1].at) * static_cast<double>(cell) < text_height + 4)
                room = false;
        if (room) return ticks;
    }
    return {};
}

bool row_latitudes(Grid grid, std::int64_t dim2, bool north_first, std::vector<double>& lat) {
    lat.clear();
    if (grid == Grid::none || dim2 < 2 || dim2 > companion::max_gaussian_latitudes) return false;
    if (grid == Grid::regular) companion::regular_latitudes(dim2, lat);
    if (grid == Grid::centred) companion::centred_latitudes(dim2, lat);
    if (grid == Grid::gaussian) {
        lat.resize(static_cast<std::size_t>(dim2));
        std::vector<double> weights(lat.size());
        companion::gaussian_latitudes(lat, weights);  // north to south
        std::reverse(lat.begin(), lat.end());
    }
    // For Gaussian rows from the north, this undoes the reversal above.
    if (north_first) std::reverse(lat.begin(), lat.end());
    return true;
}

}  // namespace dsplot
