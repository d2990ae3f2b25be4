// The command line of dsplot.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace dsplot {

// The grid the record lies on, for longitude and latitude ticks: none (no
// ticks), rows from pole to pole, rows half a row from each pole (as dsgen
// writes), or Gaussian latitudes; longitudes from 0 in steps of 360/dim1.
enum class Grid { none, regular, centred, gaussian };

struct Options {
    std::string input, output;
    std::optional<std::string> name;  // up to 4 characters
    std::optional<std::int64_t> step, level;
    std::int64_t cell = 0;     // pixels per grid point; 0: chosen from the size
    bool north_first = false;  // row 1 (dim2) of the record drawn at the top
    Grid grid = Grid::none;
    std::string units;  // written beside the colour bar when given
    bool help = false;
};

bool parse_options(std::span<const std::string_view> args, Options& options, std::string& why);
std::string usage();

}  // namespace dsplot
