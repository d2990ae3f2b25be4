/*
 * Turns a described NetCDF variable into a Field: its grid, times and level codes are taken at
 * once, its values later through two stored functions. A read fetches a block of rows at one time
 * and level, converts it to double and fails if a value is missing or unusable, naming the first
 * and the count. Values that are unpacked, without a valid range and with at most one fill value
 * take a fast path; the others are tested one at a time. The input file must stay open while the
 * functions are in use, since a read asks it for its id.
 */
#include <netcdf.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "tools/model/netcdf_variable.h"

namespace model {
namespace {

using nc2ds::Source;

// Fill values are compared with the number as stored, before unpacking, while the valid range
// applies to the stored or the unpacked number as range_on_raw says. The limits themselves are
// valid.
bool missing(const nc2ds::Unpacking& u, double raw, double value) {
    if (!std::isfinite(raw)) return true;
    if (std::find(u.fills.begin(), u.fills.end(), raw) != u.fills.end()) return true;
    const double tested = u.range_on_raw ? raw : value;
    return (u.has_min && tested < u.min) || (u.has_max && tested > u.max);
}

// "ta(time=0, lev=3, lat=1, lon=7)".
std::string position(const Source& s, std::vector<std::size_t> index, std::size_t p) {
    // `p` counts values within the block read, which spans the whole inner dimension, so division
    // gives the row and the remainder the column. With 360 longitudes, a block starting at lat=5
    // and p=727, the value is at lat=5+2=7, lon=7.
    const auto major = static_cast<std::size_t>(std::min(s.lat_pos, s.lon_pos));
    const auto minor = static_cast<std::size_t>(std::max(s.lat_pos, s.lon_pos));
    index[major] += p / s.shape.lengths[minor];  // from the first row read
    index[minor] = p % s.shape.lengths[minor];
    std::string text = s.name + "(";
    for (std::size_t d = 0; d < index.size(); ++d)
        text += (d ? ", " : "") + s.shape.names[d] + "=" + std::to_string(index[d]);
    return text + ")";
}

// A logarithm of zero or less becomes NAN, which the callers count as unusable. With a factor of
// 100, 1000 becomes log(100000), about 11.513.
double converted(const nc2ds::Conversion& c, double x) {
    if (c.kind == nc2ds::Conversion::scale) return x * c.factor;
    if (c.kind == nc2ds::Conversion::log_scale)
        return x * c.factor > 0.0 ? std::log(x * c.factor) : NAN;
    return x;
}

// Every raw value (a float or a double) converted, the conversion's kind
// chosen once for the field: loops the compiler makes vector ones, but for
// the C library's log taken of each value.
template <typename Raw>
void convert_each(const nc2ds::Conversion& c, const Raw* raw, std::span<double> v) {
    const std::size_t n = v.size();
    const double factor = c.factor;
    if (c.kind == nc2ds::Conversion::scale) {
        for (std::size_t p = 0; p < n; ++p) v[p] = static_cast<double>(raw[p]) * factor;
    } else if (c.kind == nc2ds::Conversion::log_scale) {
        for (std::size_t p = 0; p < n; ++p) v[p] = static_cast<double>(raw[p]) * factor;
        for (std::size_t p = 0; p < n; ++p) v[p] = v[p] > 0.0 ? std::log(v[p]) : NAN;
    } else {
        for (std::size_t p = 0; p < n; ++p) v[p] = static_cast<double>(raw[p]);
    }
}

template <typename Raw>
bool unusable(Raw raw, double value, double fill) {
    // A NAN `fill` equals no number, so it stands for a variable without a fill value.
    const double x = static_cast<double>(raw);
    return !std::isfinite(x) || x == fill || !std::isfinite(value);
}

// The usual case, values neither packed nor limited by a valid range: the
// raw values converted in one pass, then a count of those that are the fill
// value or not finite, and where the first is.
template <typename Raw>
std::size_t convert_plain(const nc2ds::Unpacking& u, const nc2ds::Conversion& c, const Raw* raw,
                          std::span<double> v, std::size_t& first) {
    // One fill value is looked at here, so a variable with more must go through convert().
    const double fill = u.fills.empty() ? NAN : u.fills.front();
    if (static_cast<const void*>(raw) == static_cast<const void*>(v.data())) {
        // Doubles read in place: each is taken before it is replaced.
        std::size_t bad = 0;
        for (std::size_t p = 0; p < v.size(); ++p) {
            const double x = v[p];
            v[p] = converted(c, x);
            // The test uses `x`, as v[p] already holds the converted value. bad++ runs for
            // unusable values alone, so `first` is set once, at the first of them.
            if (unusable(x, v[p], fill) && bad++ == 0) first = p;
        }
        return bad;
    }
    // With a buffer of its own the raw data survives the conversion, so counting can be a separate
    // pass.
    convert_each(c, raw, v);
    std::size_t bad = 0;
    for (std::size_t p = 0; p < v.size(); ++p) bad += unusable(raw[p], v[p], fill) ? 1 : 0;
    // The search runs when the count has found something, and therefore stops within the field.
    for (first = 0; bad != 0 && !unusable(raw[first], v[first], fill); ++first) {
    }
    return bad;
}

std::string refusal(const Source& s, std::size_t bad, const std::vector<std::size_t>& start,
                    std::size_t first) {
    return s.what() + ": " + std::to_string(bad) +
           (bad == 1 ? " missing, fill or unusable value" : " missing, fill or unusable values") +
           " (_FillValue, missing_value, outside valid_range, not a number, or a pressure not above "
           "0), the first at " +
           position(s, start, first);
}

// Unpacks and converts the values read; false naming the first missing or
// unusable one and counting them.
bool convert(const Source& s, const nc2ds::Conversion& c, const std::vector<std::size_t>& start,
             std::span<double> v, std::string& why) {
    // `v` comes in holding raw values and is overwritten, bad ones included, so its contents are
    // of no use after a false return. The missing test sits between unpacking and conversion
    // because a valid range refers to the variable's own units, not to a logarithm or a scaled
    // value.
    const nc2ds::Unpacking& u = s.unpacking;
    std::size_t bad = 0, first = 0;
    for (std::size_t p = 0; p < v.size(); ++p) {
        const double raw = v[p];
        double x = u.packed ? raw * u.scale + u.offset : raw;
        const bool is_missing = missing(u, raw, x);
        x = converted(c, x);
        if ((is_missing || !std::isfinite(x)) && bad++ == 0) first = p;
        v[p] = x;
    }
    if (bad != 0) why = refusal(s, bad, start, first);
    return bad == 0;
}

}  // namespace

Field netcdf_field(const Source& source, const nc2ds::Conversion& conversion) {
    Field f;
    f.origin = Origin::netcdf;
    f.what = source.what();
    f.netcdf = source.file;
    f.var = source.var;
    if (source.time_pos >= 0)
        f.time_dim = source.shape.dims[static_cast<std::size_t>(source.time_pos)];
    if (source.level_pos >= 0)
        f.level_dim = source.shape.dims[static_cast<std::size_t>(source.level_pos)];
    // The outer of the two horizontal dimensions gives the rows and the inner one the points along
    // a row, so values stay in the file's order.
    const auto major = static_cast<std::size_t>(std::min(source.lat_pos, source.lon_pos));
    const auto minor = static_cast<std::size_t>(std::max(source.lat_pos, source.lon_pos));
    f.nx = source.shape.lengths[minor];
    f.ny = source.shape.lengths[major];
    f.cf_time = source.time.kind == nc2ds::TimeKind::cf;
    for (double t : source.time.values)
        f.times.push_back(f.cf_time ? nc2ds::time_seconds(source.time.reference, t) : t);
    if (source.level_pos >= 0 && !source.levels.codes.empty()) f.level_codes = source.levels.codes;
    const int nc = source.file->id();
    // Coordinates are filled in when both horizontal dimensions have a coordinate variable.
    const bool one_d = nc2ds::coordinate_variable(nc, source.shape.dims[major]) >= 0 &&
                       nc2ds::coordinate_variable(nc, source.shape.dims[minor]) >= 0;
    if (one_d) {
        std::string why;
        nc2ds::read_doubles(nc, nc2ds::coordinate_variable(nc, source.shape.dims[major]), f.ny,
                            f.lat, why);
        nc2ds::read_doubles(nc, nc2ds::coordinate_variable(nc, source.shape.dims[minor]), f.nx,
                            f.lon, why);
    }
    // Copies of the reading function share this description and this scratch buffer, so two reads
    // of one field must not run at the same time.
    auto s = std::make_shared<Source>(source);
    auto scratch = std::make_shared<std::vector<float>>();
    f.read_rows = [s, conversion, scratch, major](std::size_t t, std::size_t l,
                                                  std::size_t first_row, std::size_t rows,
                                                  std::span<double> v, std::string& why) {
        const std::size_t rank = s->shape.dims.size();
        // Dimensions not set below are read at index 0 with length 1. For (time, lev, lat, lon)
        // with 360 longitudes, t=2, first_row=10 and rows=5, the count is {1, 1, 5, 360}; `v` must
        // then hold 1800 values.
        std::vector<std::size_t> start(rank, 0), count(rank, 1);
        if (s->time_pos >= 0) start[static_cast<std::size_t>(s->time_pos)] = t;
        if (s->level_pos >= 0) start[static_cast<std::size_t>(s->level_pos)] = s->levels.index[l];
        for (int d : {s->lat_pos, s->lon_pos})
            count[static_cast<std::size_t>(d)] = s->shape.lengths[static_cast<std::size_t>(d)];
        // Comes after the loop, which has set the row count to the full dimension.
        start[major] = first_row;
        count[major] = rows;
        const nc2ds::Unpacking& u = s->unpacking;
        const bool plain = !u.packed && !u.has_min && !u.has_max && u.fills.size() <= 1;
        // Floats are read unconverted into the scratch buffer and widened in the conversion pass;
        // for other types the library converts to double straight into `v`.
        const bool floats = plain && s->shape.type == NC_FLOAT;
        if (floats) scratch->resize(v.size());
        const int status = floats ? nc_get_vara_float(s->file->id(), s->var, start.data(),
                                                      count.data(), scratch->data())
                                  : nc_get_vara_double(s->file->id(), s->var, start.data(),
                                                       count.data(), v.data());
        if (status != NC_NOERR) {
            why = s->what() + ": cannot be read: " + nc_strerror(status);
            return false;
        }
        if (!plain) return convert(*s, conversion, start, v, why);
        std::size_t first = 0;
        const std::size_t bad = floats ? convert_plain(u, conversion, scratch->data(), v, first)
                                       : convert_plain(u, conversion, v.data(), v, first);
        if (bad != 0) why = refusal(*s, bad, start, first);
        return bad == 0;
    };
    // Holds its own copies of the row count and the reader, since a reference to `f` would not
    // outlast this function.
    f.read = [rows = f.ny, read_rows = f.read_rows](std::size_t t, std::size_t l,
                                                    std::span<double> v, std::string& why) {
        return read_rows(t, l, 0, rows, v, why);
    };
    return f;
}

}  // namespace model
