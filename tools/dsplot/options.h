// The command line of dsplot.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace dsplot {

struct Options {
    std::string input, output;
    std::optional<std::string> name;    // up to 4 characters
    std::optional<std::int64_t> step, level;
    std::int64_t cell = 0;              // pixels per grid point; 0: chosen from the size
    bool north_first = false;           // row 1 (dim2) of the record drawn at the top
    bool help = false;
};

bool parse_options(std::span<const std::string_view> args, Options& options, std::string& why);
std::string usage();

}  // namespace dsplot
