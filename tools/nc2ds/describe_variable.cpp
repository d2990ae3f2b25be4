/*
 * Works out what a NetCDF variable's dimensions mean and fills a Source with its grid, times and
 * unpacking. Dimensions get their roles first, from the CF attributes of their coordinate
 * variables; the positions found then steer the size check and the reading of latitude, longitude
 * and time. Latitude and longitude are brought into increasing order, with flags that remember a
 * reversal, and files ds2nc wrote get special treatment for missing coordinates and for row order.
 * The first step that fails leaves its reason in `why` and stops the rest. Level values are not
 * read here, and the capacity of the run is a separate check.
 */
#include <netcdf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "io/field_capacity.h"
#include "tools/nc2ds/source.h"

namespace nc2ds {
namespace {

enum class Role { unknown, time, level, lat, lon };

// Units are compared whole and with their case, so "degrees_north" matches and "Degrees_North"
// does not.
constexpr std::array<const char*, 6> north_units = {"degrees_north", "degree_north", "degree_N",
                                                    "degrees_N",     "degreeN",      "degreesN"};
constexpr std::array<const char*, 6> east_units = {"degrees_east", "degree_east", "degree_E",
                                                   "degrees_E",    "degreeE",     "degreesE"};

bool one_of(const std::string& text, std::span<const char* const> names) {
    return std::any_of(names.begin(), names.end(), [&](const char* n) { return text == n; });
}

// Accepts the listed names as they are, and the parametric coordinates by prefix and suffix
// together: "atmosphere_sigma_coordinate" passes, "ocean_sigma" does not.
bool vertical_name(const std::string& name) {
    static constexpr std::array<const char*, 7> names = {"air_pressure",
                                                         "height",
                                                         "altitude",
                                                         "depth",
                                                         "model_level_number",
                                                         "geopotential_height",
                                                         "height_above_geopotential_datum"};
    const std::string suffix = "_coordinate";
    return one_of(name, names) || (name.size() > suffix.size() && name.ends_with(suffix) &&
                                   (name.starts_with("atmosphere_") || name.starts_with("ocean_") ||
                                    name.starts_with("land_ice_")));
}

// The role of a dimension from its coordinate variable's attributes.
Role role_of(int nc, int cv) {
    const std::string units = text_attribute(nc, cv, "units").value_or("");
    const std::string standard = text_attribute(nc, cv, "standard_name").value_or("");
    const std::string axis = text_attribute(nc, cv, "axis").value_or("");
    const std::string positive = text_attribute(nc, cv, "positive").value_or("");
    const auto long_name = text_attribute(nc, cv, "long_name");
    // Latitude and longitude are tested before axis and positive, so their units or standard_name
    // win over those weaker hints.
    if (standard == "latitude" || one_of(units, north_units)) return Role::lat;
    if (standard == "longitude" || one_of(units, east_units)) return Role::lon;
    // The spaces around "since" keep it a word of its own. The long_name "time step" counts only
    // when there is no units attribute; read_time then takes such an axis as plain steps.
    if (standard == "time" || axis == "T" || axis == "t" ||
        units.find(" since ") != std::string::npos ||
        (!text_attribute(nc, cv, "units") && long_name == "time step"))
        return Role::time;
    if (vertical_name(standard) || axis == "Z" || axis == "z" || positive == "up" ||
        positive == "down")
        return Role::level;
    return Role::unknown;
}

const char* role_name(Role r) {
    switch (r) {
        case Role::time: return "time";
        case Role::level: return "level";
        case Role::lat: return "latitude";
        case Role::lon: return "longitude";
        case Role::unknown: break;
    }
    return "unknown";
}

// A file ds2nc wrote says so in its global toolkit_writer.
bool written_by_ds2nc(int nc) {
    return text_attribute(nc, NC_GLOBAL, "toolkit_writer").value_or("").starts_with("ds2nc");
}

// ds2nc writes every variable over (time, [level,] lat, lon), and without
// grid coordinates (--grid=index, or 2-D ones) its last two dimensions have
// no coordinate variable: they are the records' rows and columns.
Role ds2nc_grid_role(const Source& s, std::size_t d) {
    // For (time, lat, lon) n is 3: d = 2 is longitude, d = 1 latitude, and d = 0 stays unknown, so
    // a time dimension without a coordinate is still refused.
    if (!written_by_ds2nc(s.file->id())) return Role::unknown;
    const std::size_t n = s.shape.dims.size();
    return n >= 2 && d == n - 1 ? Role::lon : n >= 2 && d == n - 2 ? Role::lat : Role::unknown;
}

// Gives each dimension a role by storing its index in the matching position of `s`. A negative
// position means not found yet, which is how a second dimension of the same role is noticed. Time
// and level may be absent; latitude and longitude may not.
bool identify_dimensions(Source& s, std::string& why) {
    const int nc = s.file->id();
    for (std::size_t d = 0; d < s.shape.dims.size(); ++d) {
        const std::string& dim = s.shape.names[d];
        const int cv = coordinate_variable(nc, s.shape.dims[d]);
        // Without a coordinate variable there are no attributes for role_of to read, so this case
        // has to be settled before it is called.
        if (cv < 0 && ds2nc_grid_role(s, d) != Role::unknown) {
            int& slot = ds2nc_grid_role(s, d) == Role::lon ? s.lon_pos : s.lat_pos;
            slot = static_cast<int>(d);
            continue;
        }
        if (cv < 0) {
            why = "dimension " + dim +
                  " has no coordinate variable to say whether it is time, level, latitude or "
                  "longitude";
            return false;
        }
        const Role role = role_of(nc, cv);
        int* slot = role == Role::time    ? &s.time_pos
                    : role == Role::level ? &s.level_pos
                    : role == Role::lat   ? &s.lat_pos
                    : role == Role::lon   ? &s.lon_pos
                                          : nullptr;
        // An unknown role is an error, not a dimension to skip: the converter could not tell which
        // of its indices to take.
        if (slot == nullptr) {
            why = "dimension " + dim +
                  " is not time, level, latitude or longitude by its CF attributes (units "
                  "degrees_north or degrees_east, standard_name, axis, positive)";
            return false;
        }
        if (*slot >= 0) {
            why = "dimensions " + s.shape.names[static_cast<std::size_t>(*slot)] + " and " + dim +
                  " are both " + role_name(role);
            return false;
        }
        *slot = static_cast<int>(d);
    }
    if (s.lat_pos < 0 || s.lon_pos < 0) {
        why = s.lat_pos < 0 ? "has no latitude dimension (a coordinate with units degrees_north)"
                            : "has no longitude dimension (a coordinate with units degrees_east)";
        return false;
    }
    return true;
}

// The lengths of the variable's dimensions, before anything is read by
// them: none empty, the grid within the largest field capacity.
bool sizes_usable(const Source& s, std::string& why) {
    // Must run after identify_dimensions, which guarantees both positions used below. Refusing
    // zero lengths first also keeps the divisions by nlat valid.
    for (std::size_t d = 0; d < s.shape.lengths.size(); ++d) {
        if (s.shape.lengths[d] != 0) continue;
        why = "dimension " + s.shape.names[d] + " is empty (length 0)";
        return false;
    }
    const std::size_t nlat = s.shape.lengths[static_cast<std::size_t>(s.lat_pos)];
    const std::size_t nlon = s.shape.lengths[static_cast<std::size_t>(s.lon_pos)];
    // The largest capacity any run may take bounds what is read by these
    // lengths; whether this run's capacity holds the grid is within_capacity's.
    const auto most = static_cast<std::size_t>(io::most_field_points);
    // Dividing avoids the overflow nlat * nlon could have. Were the limit 1000, 30 rows would
    // allow 1000 / 30 = 33 columns: 990 points pass, while 34 columns make 1020 and fail.
    if (nlat <= most && nlon <= most / nlat) return true;
    // The product goes into the message only when it fits in size_t, tested by division in the
    // same way.
    const std::string points =
        nlon <= SIZE_MAX / nlat ? std::to_string(nlat * nlon) : "more than 2^64";
    why = "a grid of " + std::to_string(nlon) + " x " + std::to_string(nlat) + " = " + points +
          " points is beyond the largest field capacity, " + std::to_string(most) +
          " points (KELMAR_FIELD_POINTS at most " + std::to_string(most) + ")";
    return false;
}

// The coordinate values of a dimension, none of them its variable's fill
// value or missing_value (which would make a value a place on the grid).
bool coordinate_values(const Source& s, std::size_t d, std::vector<double>& values,
                       std::string& why) {
    const int nc = s.file->id();
    const std::string& dim = s.shape.names[d];
    const int cv = coordinate_variable(nc, s.shape.dims[d]);
    Shape shape;
    Unpacking u;
    // The shape is needed for its type, which unpacking_of takes to find the fill values.
    if (!variable_shape(nc, cv, shape, why) || !unpacking_of(nc, cv, shape.type, u, why) ||
        !read_doubles(nc, cv, s.shape.lengths[d], values, why)) {
        why = "cannot read the coordinate " + dim + ": " + why;
        return false;
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        // The comparison is exact, and a NaN never equals anything, itself included. In latitude
        // and longitude a NaN is caught later by the isfinite test of axis_values.
        if (std::find(u.fills.begin(), u.fills.end(), values[i]) == u.fills.end()) continue;
        char text[32];
        std::snprintf(text, sizeof text, "%.17g", values[i]);
        why = "the coordinate " + dim + ": " + dim + "[" + std::to_string(i) + "] = " + text +
              " is its fill value or missing_value, not a place on the grid";
        return false;
    }
    return true;
}

// The coordinate of one dimension, in increasing order; `reversed` when the
// file holds it decreasing.
bool axis_values(const Source& s, int pos, std::vector<double>& values, bool& reversed,
                 std::string& why) {
    const auto d = static_cast<std::size_t>(pos);
    const std::string& dim = s.shape.names[d];
    reversed = false;
    if (coordinate_variable(s.file->id(), s.shape.dims[d]) < 0) {
        // ds2nc's rows or columns without coordinates: their indices
        values.resize(s.shape.lengths[d]);
        for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<double>(i);
        if (values.empty()) why = "dimension " + dim + " is empty";
        return !values.empty();
    }
    if (!coordinate_values(s, d, values, why)) return false;
    // The first two values alone decide the direction, and the loop below proves it for the rest.
    // 90, 60, 30 becomes 30, 60, 90; but 10, 5, 7 becomes 7, 5, 10 and fails at the second value.
    // A single value is never reversed.
    reversed = values.size() > 1 && values[1] < values[0];
    if (reversed) std::reverse(values.begin(), values.end());
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Written as a negated "greater than", so equal neighbours are refused as well as falling
        // ones.
        if (!std::isfinite(values[i]) || (i > 0 && !(values[i] > values[i - 1]))) {
            why = "the coordinate " + dim + " is not strictly increasing or decreasing";
            return false;
        }
    }
    return true;
}

// Two times of the axis at the same moment.
bool distinct_times(const Source& s, std::string& why) {
    const TimeAxis& t = s.time;
    // Pairing each time with its index lets equal times meet after sorting while the message can
    // still name their places. Steps 0, 6, 0 sort to (0,0), (0,2), (6,1), so [0] and [2] are
    // reported. Unlike latitude and longitude, times may come in any order.
    std::vector<std::pair<double, std::size_t>> at;
    for (std::size_t i = 0; i < t.values.size(); ++i)
        at.push_back(
            {t.kind == TimeKind::cf ? time_seconds(t.reference, t.values[i]) : t.values[i], i});
    std::sort(at.begin(), at.end());
    for (std::size_t i = 1; i < at.size(); ++i) {
        if (!(at[i].first == at[i - 1].first)) continue;
        const std::string& dim = s.shape.names[static_cast<std::size_t>(s.time_pos)];
        const std::size_t a = std::min(at[i].second, at[i - 1].second),
                          b = std::max(at[i].second, at[i - 1].second);
        why = "the time coordinate " + dim + ": " + dim + "[" + std::to_string(a) + "] and " + dim +
              "[" + std::to_string(b) + "] are the same time";
        return false;
    }
    return true;
}

bool read_time(Source& s, std::string& why) {
    // A variable without a time dimension is accepted, and s.time stays as Source made it.
    if (s.time_pos < 0) return true;
    const int nc = s.file->id();
    const auto d = static_cast<std::size_t>(s.time_pos);
    const int cv = coordinate_variable(nc, s.shape.dims[d]);
    if (!coordinate_values(s, d, s.time.values, why)) return false;
    const auto units = text_attribute(nc, cv, "units");
    // The kind, and for CF times the reference too, must be set before distinct_times, which uses
    // them to choose and compute what it compares.
    if (!units) {
        s.time.kind = TimeKind::steps;
        return distinct_times(s, why);
    }
    s.time.kind = TimeKind::cf;
    const std::string calendar = text_attribute(nc, cv, "calendar").value_or("");
    if (!time_reference(*units, calendar, s.time.reference, why)) {
        why = "the time coordinate " + s.shape.names[d] + ": " + why;
        return false;
    }
    return distinct_times(s, why);
}

// ds2nc told that row 1 of its records is the northernmost keeps that
// order, so that ds2nc then nc2ds gives the records back as they were.
void keep_ds2nc_rows(Source& s) {
    const int nc = s.file->id();
    if (!written_by_ds2nc(nc) ||
        !text_attribute(nc, NC_GLOBAL, "toolkit_rows").value_or("").starts_with("north-first") ||
        coordinate_variable(nc, s.shape.dims[static_cast<std::size_t>(s.lat_pos)]) < 0)
        return;
    // axis_values has left the latitudes increasing, so this turns them north first. A file
    // holding 60, 0, -60 was read as -60, 0, 60 with rows_reversed set; now the order is 60, 0,
    // -60 again and the flag is cleared. List and flag must change together, because the flag says
    // whether the grid runs against the file. Rows that are mere indices are left alone.
    std::reverse(s.grid.lat.begin(), s.grid.lat.end());
    s.grid.rows_reversed = !s.grid.rows_reversed;
}

// NC_UINT64 is the last of the numeric type codes; NC_STRING and user-defined types lie above it.
bool numeric(int type) {
    return type != NC_CHAR && type != NC_STRING && type > NC_NAT && type <= NC_UINT64;
}

}  // namespace

// Leaves a pointer to `file` in `s`, so the file must outlive the Source. On false, `s` may be
// partly filled and only `why` is of use.
bool describe_variable(const InputFile& file, int var, Source& s, std::string& why) {
    // Clears what an earlier call left: an old position would look like a second dimension of the
    // same role.
    s = Source{};
    s.file = &file;
    s.var = var;
    s.name = variable_name(file.id(), var);
    bool ok = variable_shape(file.id(), var, s.shape, why);
    if (ok && !numeric(s.shape.type)) {
        why = "is not numeric";
        ok = false;
    }
    // The order matters: sizes_usable indexes by the positions identify_dimensions finds, and its
    // limits must hold before the axes are read into memory.
    ok = ok && fits_in_file(file.id(), var, why) && identify_dimensions(s, why) &&
         sizes_usable(s, why) && axis_values(s, s.lat_pos, s.grid.lat, s.grid.rows_reversed, why) &&
         axis_values(s, s.lon_pos, s.grid.lon, s.grid.columns_reversed, why) && read_time(s, why);
    if (!ok) {
        why = s.what() + ": " + why;
        return false;
    }
    keep_ds2nc_rows(s);
    if (!unpacking_of(file.id(), var, s.shape.type, s.unpacking, why)) {
        why = file.path() + ": " + why;
        return false;
    }
    // One level at index 0 to start with. Callers that accept a level dimension run level_codes
    // next; a surface field in find_one stays as it is here.
    s.levels.index = {0};
    return true;
}

// Needs a Source that describe_variable has filled. Where sizes_usable applies the limit for every
// run, this applies the capacity of the present one.
bool within_capacity(const Source& s, std::string& why) {
    const auto capacity = static_cast<std::size_t>(io::field_capacity());
    if (s.grid.points() <= capacity) return true;
    // A count over the largest capacity is passed on as that capacity plus one, which still reads
    // as too large.
    const std::size_t most = static_cast<std::size_t>(io::most_field_points) + 1;
    why = s.what() + ": a grid of " + std::to_string(s.grid.lon.size()) + " x " +
          std::to_string(s.grid.lat.size()) + " = " + std::to_string(s.grid.points()) +
          " points is beyond the field capacity of " + std::to_string(capacity) + " points " +
          io::field_capacity_origin() + "; " +
          io::field_points_advice(static_cast<std::int64_t>(std::min(s.grid.points(), most)));
    return false;
}

}  // namespace nc2ds
