/*
 * Fills a Source from a NetCDF variable in two tries. The first is nc2ds's own description; when
 * that refuses, the coordinates attribute is searched for a 2-D latitude and longitude, and their
 * two shared dimensions become the grid. The second try sorts the variable's dimensions into grid,
 * time or level, then reads the time axis and the unpacking. The reason of the first try stays in
 * why when there are no 2-D coordinates.
 */
#include "tools/model/netcdf_variable.h"

#include <netcdf.h>

#include <cmath>
#include <memory>
#include <sstream>

namespace model {
namespace {

using nc2ds::Source;
using nc2ds::text_attribute;

bool is_latitude(int nc, int v) {
    const std::string units = text_attribute(nc, v, "units").value_or("");
    return text_attribute(nc, v, "standard_name") == "latitude" || units == "degrees_north" ||
           units == "degree_north" || units == "degrees_N" || units == "degree_N";
}

bool is_longitude(int nc, int v) {
    const std::string units = text_attribute(nc, v, "units").value_or("");
    return text_attribute(nc, v, "standard_name") == "longitude" || units == "degrees_east" ||
           units == "degree_east" || units == "degrees_E" || units == "degree_E";
}

// The two variables the `coordinates` attribute names as 2-D latitude and
// longitude over the same two dimensions.
bool two_d_coordinates(int nc, int var, std::vector<int>& dims) {
    std::istringstream names(text_attribute(nc, var, "coordinates").value_or(""));
    std::string name;
    std::vector<int> lat_dims, lon_dims;
    while (names >> name) {
        const int v = nc2ds::find_variable(nc, name);
        nc2ds::Shape shape;
        std::string why;
        // A name that is missing from the file or not 2-D, such as a scalar height, is passed over
        // rather than refused.
        if (v < 0 || !nc2ds::variable_shape(nc, v, shape, why) || shape.dims.size() != 2) continue;
        if (is_latitude(nc, v)) lat_dims = shape.dims;
        if (is_longitude(nc, v)) lon_dims = shape.dims;
    }
    dims = lat_dims;
    // Two empty lists would compare equal, hence the first test. The comparison keeps order, so
    // latitude over (y, x) with longitude over (x, y) does not count.
    return !lat_dims.empty() && lat_dims == lon_dims;
}

bool time_or_level(Source& s, std::size_t d, std::string& why) {
    const int nc = s.file->id();
    const int cv = nc2ds::coordinate_variable(nc, s.shape.dims[d]);
    const std::string standard = text_attribute(nc, cv, "standard_name").value_or("");
    const std::string axis = text_attribute(nc, cv, "axis").value_or("");
    const std::string units = text_attribute(nc, cv, "units").value_or("");
    int* slot = nullptr;
    // A negative id means no coordinate variable, and -1 is NC_GLOBAL to NetCDF, so cv is tested
    // before attributes that may be the file's own are believed.
    if (cv >= 0 &&
        (standard == "time" || axis == "T" || units.find(" since ") != std::string::npos))
        slot = &s.time_pos;
    else if (cv >= 0 && (axis == "Z" || text_attribute(nc, cv, "positive") ||
                         standard.ends_with("_coordinate")))
        slot = &s.level_pos;
    // A slot already filled means a second time or level dimension, which is refused too.
    if (slot == nullptr || *slot >= 0) {
        why = "dimension " + s.shape.names[d] + " is neither time nor level nor one of the grid's";
        return false;
    }
    *slot = static_cast<int>(d);
    return true;
}

bool read_time(Source& s, std::string& why) {
    if (s.time_pos < 0) return true;
    const int nc = s.file->id();
    const auto d = static_cast<std::size_t>(s.time_pos);
    const int cv = nc2ds::coordinate_variable(nc, s.shape.dims[d]);
    if (!nc2ds::read_doubles(nc, cv, s.shape.lengths[d], s.time.values, why)) return false;
    const auto units = text_attribute(nc, cv, "units");
    // Without units the values count as bare steps and no reference date is sought.
    s.time.kind = units ? nc2ds::TimeKind::cf : nc2ds::TimeKind::steps;
    return !units || nc2ds::time_reference(*units, text_attribute(nc, cv, "calendar").value_or(""),
                                           s.time.reference, why);
}

bool describe_curvilinear(const nc2ds::InputFile& file, int var, Source& s, std::string& why) {
    s = Source{};
    s.file = &file;
    s.var = var;
    s.name = nc2ds::variable_name(file.id(), var);
    std::vector<int> grid;
    if (!nc2ds::variable_shape(file.id(), var, s.shape, why) ||
        !two_d_coordinates(file.id(), var, grid))
        return false;
    for (std::size_t d = 0; d < s.shape.dims.size(); ++d) {
        const bool horizontal = s.shape.dims[d] == grid[0] || s.shape.dims[d] == grid[1];
        // The variable's own order decides: over (time, lev, y, x) with the grid (y, x), time_pos
        // is 0, level_pos 1, lat_pos 2 and lon_pos 3.
        int& slot = s.lat_pos < 0 ? s.lat_pos : s.lon_pos;
        if (horizontal)
            slot = static_cast<int>(d);
        else if (!time_or_level(s, d, why))
            return false;
    }
    if (s.lon_pos < 0 || !read_time(s, why)) return false;
    // The zeros only give the grid its lengths; the 2-D coordinate values are not read here.
    s.grid.lat.assign(s.shape.lengths[static_cast<std::size_t>(s.lat_pos)], 0.0);
    s.grid.lon.assign(s.shape.lengths[static_cast<std::size_t>(s.lon_pos)], 0.0);
    if (!nc2ds::unpacking_of(file.id(), var, s.shape.type, s.unpacking, why)) return false;
    s.levels.index = {0};
    return true;
}

}  // namespace

bool describe_netcdf(const nc2ds::InputFile& file, int var, Source& s, std::string& why) {
    if (nc2ds::describe_variable(file, var, s, why)) return true;
    std::vector<int> grid;
    if (!two_d_coordinates(file.id(), var, grid)) return false;
    std::string trouble;
    if (describe_curvilinear(file, var, s, trouble)) {
        why.clear();
        return true;
    }
    why = s.what() + ": " + trouble;
    return false;
}

}  // namespace model
