// The command line of ds2nc.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace ds2nc {

enum class Format { netcdf4, netcdf4_classic, classic, offset64 };
enum class Grid { index, gaussian, regular, centred };

struct Options {
    std::string input, output;
    Format format = Format::netcdf4;
    Grid grid = Grid::index;
    bool north_first = false;       // row 1 of a record is the northernmost
    bool cyclic = false;            // the last column repeats the first longitude
    std::int64_t step_seconds = 0;  // 0: the time axis is the step number
    std::string start;              // "YYYY-MM-DD HH:MM:SS", the time of step 0
    std::string calendar = "standard";
    std::string pmsl_units = "Pa";
    int deflate = 0;
    std::string like;  // a NetCDF file whose latitudes, longitudes and times are taken
    bool help = false;
};

// The options and the two file names; false with the reason for anything
// it does not understand.
bool parse_options(std::span<const std::string_view> args, Options& options, std::string& why);

// The text printed by --help and after a command-line error.
std::string usage();

// True for the formats of the classic data model (no 64-bit integers).
inline bool classic_model(Format f) { return f != Format::netcdf4; }

}  // namespace ds2nc
