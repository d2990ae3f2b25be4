/*
 * Reads one latitude-longitude slab, then takes each stored number through unpacking, conversion
 * and the missing test, and places it in the row and column order of the record. Bad values do not
 * stop the read: they are tallied in counters that the caller keeps across calls, and only a
 * failed netCDF read returns false. The caller must therefore look at both counters before it uses
 * the field.
 */
#include <netcdf.h>

#include <algorithm>
#include <cmath>

#include "tools/nc2ds/source.h"

namespace nc2ds {
namespace {

bool missing(const Unpacking& u, double raw, double value) {
    // NaN has to be caught here, since it equals no fill value and passes both range comparisons
    // below.
    if (!std::isfinite(raw)) return true;
    if (std::find(u.fills.begin(), u.fills.end(), raw) != u.fills.end()) return true;
    const double tested = u.range_on_raw ? raw : value;
    return (u.has_min && tested < u.min) || (u.has_max && tested > u.max);
}

double convert(const Conversion& c, double value) {
    switch (c.kind) {
        case Conversion::none: return value;
        case Conversion::scale: return value * c.factor;
        case Conversion::log_scale: {
            const double pascals = value * c.factor;
            // NaN carries the failure to read_field, which counts it as unusable. With factor 100,
            // 1000 hPa becomes ln(100000), about 11.51.
            return pascals > 0.0 ? std::log(pascals) : std::nan("");
        }
    }
    return value;
}

// "ta(time=0, lev=3, lat=1, lon=7)": a value by the file's indices.
std::string position(const Source& s, const std::vector<std::size_t>& index) {
    std::string text = s.name + "(";
    for (std::size_t d = 0; d < index.size(); ++d)
        text += (d ? ", " : "") + s.shape.names[d] + "=" + std::to_string(index[d]);
    return text + ")";
}

// Keeps the count and the value that comes first in the file's order.
void count(BadValues& bad, const Source& s, const std::vector<std::size_t>& index) {
    // Row-major offset in the whole variable: index (1, 2, 3) in lengths (2, 3, 4) gives ((1 * 3)
    // + 2) * 4 + 3 = 23.
    std::size_t offset = 0;
    for (std::size_t d = 0; d < index.size(); ++d) offset = offset * s.shape.lengths[d] + index[d];
    // Levels may be read in another order than the file's, so a later call can still find an
    // earlier value.
    if (bad.count++ == 0 || offset < bad.offset) {
        bad.offset = offset;
        bad.first = position(s, index);
    }
}

}  // namespace

bool read_field(const Source& s, std::size_t t, std::size_t k, const Conversion& c,
                std::vector<double>& slab, std::span<double> field, BadValues& missing_values,
                BadValues& unusable, std::string& why) {
    const std::size_t rank = s.shape.dims.size();
    const std::size_t nlat = s.grid.lat.size(), nlon = s.grid.lon.size();
    // A count of 1 in every dimension but latitude and longitude pins the read to one time and one
    // level.
    std::vector<std::size_t> start(rank, 0), count_of(rank, 1);
    if (s.time_pos >= 0) start[static_cast<std::size_t>(s.time_pos)] = t;
    if (s.level_pos >= 0) start[static_cast<std::size_t>(s.level_pos)] = k;
    const auto lat = static_cast<std::size_t>(s.lat_pos), lon = static_cast<std::size_t>(s.lon_pos);
    count_of[lat] = nlat;
    count_of[lon] = nlon;
    slab.resize(nlat * nlon);
    const int status =
        nc_get_vara_double(s.file->id(), s.var, start.data(), count_of.data(), slab.data());
    if (status != NC_NOERR) {
        why = s.what() + ": cannot be read: " + nc_strerror(status);
        return false;
    }
    const bool lat_first = lat < lon;
    const Unpacking& u = s.unpacking;
    std::vector<std::size_t> index = start;
    for (std::size_t p = 0; p < slab.size(); ++p) {
        // The slab varies fastest along the later dimension. With 3 latitudes and 4 longitudes, p
        // = 9 is j = 2, i = 1 when latitude comes first, and j = 0, i = 3 when longitude does.
        const std::size_t j = lat_first ? p / nlon : p % nlat;
        const std::size_t i = lat_first ? p % nlon : p / nlat;
        const std::size_t row = s.grid.rows_reversed ? nlat - 1 - j : j;
        const std::size_t column = s.grid.columns_reversed ? nlon - 1 - i : i;
        const double raw = slab[p];
        const double value = u.packed ? raw * u.scale + u.offset : raw;
        const double converted = convert(c, value);
        field[row * nlon + column] = converted;
        const bool is_missing = missing(u, raw, value);
        if (is_missing || !std::isfinite(converted)) {
            // The message gives the file's own indices, so j and i are used here and not the
            // reversed row and column.
            index[lat] = j;
            index[lon] = i;
            // Missing takes precedence, so a fill value whose log also fails is counted once.
            count(is_missing ? missing_values : unusable, s, index);
        }
    }
    return true;
}

}  // namespace nc2ds
