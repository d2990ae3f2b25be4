/*
 * Reads latitudes, longitudes and, when present, times from an existing NetCDF file. Variables are
 * recognised by their attributes, not by their names; their shapes, values and some attributes are
 * then copied, and the two horizontal axes are checked against each other. Once the file is open,
 * a failure is carried in a flag and a reason instead of an early return, so the file is closed on
 * success and failure alike.
 */
#include <netcdf.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "tools/ds2nc/like_file.h"

namespace ds2nc {
namespace {

// A text attribute of NC_CHAR or NC_STRING; false when absent or neither.
bool text_of(int nc, int var, const char* name, std::string& text) {
    nc_type type = NC_NAT;
    std::size_t length = 0;
    if (nc_inq_att(nc, var, name, &type, &length) != NC_NOERR) return false;
    if (type == NC_CHAR) {
        // The library writes exactly `length` characters and adds no terminator, so the string is
        // sized beforehand. Trailing NULs stored in the file are stripped below, as
        // "degrees_north" followed by a NUL would match nothing.
        text.assign(length, '\0');
        if (nc_get_att_text(nc, var, name, text.data()) != NC_NOERR) return false;
        while (!text.empty() && text.back() == '\0') text.pop_back();
        return true;
    }
    // An attribute holding several strings is treated as if it were absent.
    if (type != NC_STRING || length != 1) return false;
    char* value = nullptr;
    if (nc_get_att_string(nc, var, name, &value) != NC_NOERR) return false;
    // The text is copied before the library's own memory is released; a null string becomes an
    // empty one.
    text = value != nullptr ? value : "";
    nc_free_string(1, &value);
    return true;
}

enum class Kind { other, lat, lon, time };

// Tries latitude, longitude and time in that order. An absent attribute leaves its string empty,
// which matches none of the tests, so the results of text_of need no check here.
Kind kind_of(int nc, int var) {
    static constexpr std::array<const char*, 4> north = {"degrees_north", "degree_north",
                                                         "degrees_N", "degree_N"};
    static constexpr std::array<const char*, 4> east = {"degrees_east", "degree_east", "degrees_E",
                                                        "degree_E"};
    std::string standard, units, axis;
    text_of(nc, var, "standard_name", standard);
    text_of(nc, var, "units", units);
    text_of(nc, var, "axis", axis);
    const auto among = [&](const auto& names) {
        return std::find(names.begin(), names.end(), units) != names.end();
    };
    if (standard == "latitude" || among(north)) return Kind::lat;
    if (standard == "longitude" || among(east)) return Kind::lon;
    // Units such as "hours since 2000-01-01" are enough to mark a time, whatever the standard
    // name.
    if (standard == "time" || axis == "T" || units.find(" since ") != std::string::npos)
        return Kind::time;
    return Kind::other;
}

// The shape and attributes of a variable; its values only when it holds
// from 1 to `max_values` of them (a shape that cannot fit is refused by its
// sizes, with no need of its values).
bool read_axis(int nc, int var, std::size_t max_values, LikeAxis& axis, std::string& why) {
    int ndims = 0, dims[NC_MAX_VAR_DIMS];
    int status = nc_inq_var(nc, var, nullptr, nullptr, &ndims, dims, nullptr);
    std::size_t count = 1;
    for (int d = 0; d < ndims && status == NC_NOERR; ++d) {
        char name[NC_MAX_NAME + 1] = "";
        std::size_t length = 0;
        status = nc_inq_dim(nc, dims[d], name, &length);
        axis.shape.push_back(length);
        axis.dims.emplace_back(name);
        // The product is capped instead of being allowed to overflow. With max_values 100 and
        // lengths 20 and 10, 20 > 100 / 10, so count becomes 101 and fails the test below. A zero
        // length makes it 0, which also skips the read.
        count = length != 0 && count > max_values / length ? max_values + 1 : count * length;
    }
    // Skipping the read is not an error: the function still succeeds with `values` empty, so a
    // caller has to look at the shape first.
    if (status == NC_NOERR && count >= 1 && count <= max_values) {
        axis.values.assign(count, 0.0);
        status = nc_get_var_double(nc, var, axis.values.data());
    }
    if (status != NC_NOERR) {
        why = nc_strerror(status);
        return false;
    }
    for (const char* name : copied_attributes) {
        std::string text;
        if (text_of(nc, var, name, text)) axis.attributes.push_back({name, text});
    }
    return true;
}

// Of several candidates, a coordinate variable (1-D, named as its dimension).
bool coordinate_variable(int nc, int var) {
    char name[NC_MAX_NAME + 1] = "", dim_name[NC_MAX_NAME + 1] = "";
    int ndims = 0, dims[NC_MAX_VAR_DIMS];
    if (nc_inq_var(nc, var, name, nullptr, &ndims, dims, nullptr) != NC_NOERR || ndims != 1)
        return false;
    return nc_inq_dimname(nc, dims[0], dim_name) == NC_NOERR && std::string(name) == dim_name;
}

// Variable ids start at 0 in NetCDF, so -1 can stand for "not found".
struct Found {
    int lat = -1, lon = -1, time = -1;
};

void find_axes(int nc, Found& found) {
    int nvars = 0;
    // On failure the ids stay at -1, and the caller then reports a missing latitude.
    if (nc_inq_nvars(nc, &nvars) != NC_NOERR) return;
    for (int var = 0; var < nvars; ++var) {
        const Kind kind = kind_of(nc, var);
        int* slot = kind == Kind::lat    ? &found.lat
                    : kind == Kind::lon  ? &found.lon
                    : kind == Kind::time ? &found.time
                                         : nullptr;
        // A time must be a coordinate variable; others with time units, such as 2-D bounds, are
        // passed over.
        if (kind == Kind::time && !coordinate_variable(nc, var)) continue;
        // The first candidate holds its slot unless it is no coordinate variable and a later one
        // is. A 2-D latitude met first thus gives way to lat(lat), which no later variable
        // replaces.
        if (slot != nullptr &&
            (*slot < 0 || (coordinate_variable(nc, var) && !coordinate_variable(nc, *slot))))
            *slot = var;
    }
}

// Accepts two 1-D axes, whatever their dimensions, or two 2-D arrays over the same dimensions in
// the same order.
bool grid_shape(const LikeCoordinates& like, std::string& why) {
    const std::size_t rank = like.lat.shape.size();
    if (rank != like.lon.shape.size() || rank < 1 || rank > 2) {
        why = "its latitudes and longitudes are neither both 1-D nor both 2-D";
        return false;
    }
    if (rank == 2 && like.lat.dims != like.lon.dims) {
        why = "its 2-D latitudes and longitudes lie over different dimensions";
        return false;
    }
    return true;
}

}  // namespace

bool read_like_here(const std::string& path, std::size_t max_values, std::size_t max_times,
                    LikeCoordinates& like, std::string& why) {
    like = LikeCoordinates{};
    like.path = path;
    int nc = -1;
    const int status = nc_open(path.c_str(), NC_NOWRITE, &nc);
    // Nothing is open at this point, so returning without nc_close is right here.
    if (status != NC_NOERR) {
        why = "cannot read " + path + ": " + nc_strerror(status);
        return false;
    }
    Found found;
    find_axes(nc, found);
    bool read = true;
    if (found.lat < 0 || found.lon < 0) {
        why = std::string("has no ") + (found.lat < 0 ? "latitude" : "longitude") +
              " (standard_name " +
              (found.lat < 0 ? "latitude or units degrees_north)"
                             : "longitude or units degrees_east)");
        read = false;
    }
    // Does nothing after an earlier failure, which keeps the first reason and also keeps an id of
    // -1 from reaching read_axis.
    const auto take = [&](int var, LikeAxis& axis, const char* what, std::size_t most) {
        if (read && !read_axis(nc, var, most, axis, why)) {
            why = std::string(what) + " " + why;
            read = false;
        }
    };
    take(found.lat, like.lat, "its latitudes", max_values);
    take(found.lon, like.lon, "its longitudes", max_values);
    like.has_time = read && found.time >= 0;
    if (like.has_time) take(found.time, like.time, "its times", max_times);

    // The && skips the shape check after a failed read, so its message cannot replace the real
    // reason.
    read = read && grid_shape(like, why);
    nc_close(nc);
    if (!read) why = path + ": " + why;
    return read;
}

}  // namespace ds2nc
