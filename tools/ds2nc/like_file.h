// The coordinates of another NetCDF file, for ds2nc --like: its latitudes
// and longitudes (coordinate variables, or 2-D ones over two dimensions as
// a curvilinear grid has them) and its time axis, with the attributes that
// say what they are.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ds2nc {

// Attribute names and their text.
using TextAttributes = std::vector<std::pair<std::string, std::string>>;

struct LikeAxis {
    std::vector<std::size_t> shape;  // lengths of its dimensions, file order
    std::vector<std::string> dims;   // names of its dimensions
    std::vector<double> values;      // in file order; none when there are more than asked for
    TextAttributes attributes;
};

struct LikeCoordinates {
    std::string path;
    LikeAxis lat, lon;  // both 1-D, or both 2-D over the same (row, column) dimensions
    bool has_time = false;
    LikeAxis time;
    bool two_d() const { return lat.shape.size() == 2; }
    std::size_t rows() const { return lat.shape[0]; }
    std::size_t columns() const { return two_d() ? lat.shape[1] : lon.shape[0]; }
};

// The text attributes copied with a coordinate.
inline constexpr const char* copied_attributes[] = {"standard_name", "long_name", "units",
                                                    "axis",          "calendar",  "comment"};

// Reads the latitude and longitude (standard_name latitude or longitude, or
// units degrees_north or degrees_east) and the time coordinate (standard_name
// time, axis T, or units "UNIT since DATE") of the file. The values of
// latitudes or longitudes of more than `max_values` values, or of more
// than `max_times` times, are not read (their shapes tell they do not fit):
// a header cannot make it allocate more than the records need. False with
// the reason, naming the file, when it cannot be read, has no latitude or
// longitude, or has them in shapes that do not form a grid.
// The file is read in a child process (companion::contained_call): a
// header that the netCDF or HDF5 library does not survive ends that process,
// and this one refuses the file, saying how the reading ended.
bool read_like(const std::string& path, std::size_t max_values, std::size_t max_times,
               LikeCoordinates& like, std::string& why);

// The same, in this process.
bool read_like_here(const std::string& path, std::size_t max_values, std::size_t max_times,
                    LikeCoordinates& like, std::string& why);

// The coordinates as bytes and back, to hand them from one process to
// another on the same machine; decode is false for bytes encode did not make.
std::string encode_like(const LikeCoordinates& like);
bool decode_like(std::string_view bytes, LikeCoordinates& like);

}  // namespace ds2nc
