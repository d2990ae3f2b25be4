// The command line of nc2ds.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/common/time_options.h"

namespace nc2ds {

struct Options {
    bool kelmar = false;              // --kelmar: kelmar's three inputs
    std::vector<std::string> inputs;  // the NetCDF files
    std::string output;               // the dataset file, or with --kelmar the directory
    std::string variable;             // the NetCDF variable (single-variable form)
    std::string name;                 // its record name; empty: the default
    int density = 1;                  // packing density of the records written
    std::int64_t step_seconds = 0;    // 0: the times are numbered 1, 2, 3, ...
    companion::Date start;            // the time of step 0 with --step-length
    std::string start_text;
    bool help = false, version = false;
};

// The options, files and variable; false with the reason for anything it
// does not understand.
bool parse_options(std::span<const std::string_view> args, Options& options, std::string& why);

// The text printed by --help and after a command-line error.
std::string usage();

}  // namespace nc2ds
