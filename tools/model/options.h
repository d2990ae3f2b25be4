// The command line of kelmar-model.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace model {

enum class Format { netcdf, grib };

struct Options {
    std::vector<std::string> inputs;  // NetCDF and GRIB files, any mix
    std::string output;               // the result, .nc or .grib/.grib2/.grb
    Format format = Format::netcdf;
    std::string lapse_rate = "0.0065";   // GAM of the card, K/m, as typed
    std::int64_t level_up = 0;           // NLVLUP of the card
    std::string keep;                    // --keep DIR: the dataset files stay there
    bool report = false;                 // kelmar's report on standard error
    bool double_precision = false;       // psl as doubles in NetCDF
    bool strict = false;                 // a warning from kelmar fails the run
    std::vector<std::string> command;    // the whole command line, for history
    bool help = false, version = false;  // --help (-h) or --version among the options
};

// The options and files; false with the reason for anything it does not
// understand (a missing output, an extension it cannot tell a format by, a
// lapse rate that is no number of at most 10 characters, ...).
bool parse_options(std::span<const std::string_view> args, Options& options, std::string& why);

// The text printed by --help and after a command-line error.
std::string usage();

}  // namespace model
