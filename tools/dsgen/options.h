// The command line of dsgen: grid, steps, levels, packing density and the
// names of the three files it writes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "io/field_capacity.h"

// Capacity, in values, of a field of kelmar, as KELMAR_FIELD_POINTS in the
// environment or the build sets it: no sample field may be larger.
inline std::int64_t kelmar_field_capacity() { return io::field_capacity(); }

struct DsgenOptions {
    std::int64_t nlon = 128;  // dim1: points along a latitude circle
    std::int64_t nlat = 64;   // dim2: latitude rows
    std::int64_t steps = 4;
    std::vector<std::int64_t> levels = {100, 250, 500, 850, 995};
    std::int64_t density = 2;
    std::string dir = ".";
    std::string temp = "temp.d";
    std::string lnsp = "lnsp.d";
    std::string phis = "phis.d";
    bool help = false;
};

// Reads the arguments (program name excluded) into `options`. False, with a
// one-line reason in `error`, when an option is unknown or a value refused.
bool read_dsgen_options(std::span<const std::string_view> args, DsgenOptions& options,
                        std::string& error);

// The text of dsgen --help.
std::string dsgen_usage();
