// The three inputs of kelmar as kelmar-model finds them in NetCDF and GRIB
// files: where each comes from, its grid, its times and (for the
// temperature) its levels, and how one of its fields is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "tools/model/grib_file.h"
#include "tools/nc2ds/netcdf_input.h"

namespace model {

enum class Origin { netcdf, grib };

// One input field over its times (and levels).
struct Field {
    Origin origin = Origin::netcdf;
    std::string what;            // "FILE: VAR", or "FILE: message N (paramId P)", for messages
    std::size_t nx = 0, ny = 0;  // dim1 and dim2 of the records: points in file order
    std::vector<double> times;   // validity times in seconds; empty without a time axis
    bool cf_time = false;        // times comparable with another file's (CF or GRIB dates)
    std::vector<std::int64_t> level_codes;  // top first; the temperature's only
    std::vector<double> lat, lon;  // 1-D NetCDF coordinates in file order, to compare grids
    // GRIB on a regular grid: the latitudes of its rows and longitudes of its
    // columns in the message's order, asked for only to compare the grid with
    // a NetCDF field's; false when the grid has none (a reduced grid).
    std::function<bool(std::vector<double>& lat, std::vector<double>& lon)> grib_axes;
    // Reads the values of time t (0 without times) at level index l (of
    // level_codes; 0 for a surface field) in file order; false with the reason
    // (a fill value, an unreadable message, ...).
    std::function<bool(std::size_t t, std::size_t l, std::span<double> values, std::string& why)>
        read;
    // NetCDF: the same for `rows` of the field's ny rows from `first_row`, so
    // that a large grid can be reduced in slices of its rows; empty for GRIB.
    std::function<bool(std::size_t t, std::size_t l, std::size_t first_row, std::size_t rows,
                       std::span<double> values, std::string& why)>
        read_rows;
    // Where it comes from, for the writers of the result.
    const nc2ds::InputFile* netcdf = nullptr;
    int var = -1;
    int level_dim = -1;  // the NetCDF level dimension, left out of the result's
    int time_dim = -1;   // the NetCDF time dimension
    // GRIB: the message of time t (level index 0), as a handle the caller
    // deletes, for the result to copy its geometry, dates and steps.
    std::function<codes_handle*(std::size_t t, std::string& why)> message;
    std::size_t points() const { return nx * ny; }
    std::size_t steps() const { return times.empty() ? 1 : times.size(); }
};

// The files are shared by the copies a run makes of its inputs (rows_of).
struct Inputs {
    std::vector<std::shared_ptr<nc2ds::InputFile>> netcdf_files;
    std::vector<std::shared_ptr<GribFile>> grib_files;
    std::vector<std::string> netcdf_paths, grib_paths;
    Field ta, lnsp, phis;
    bool have_ta = false, have_lnsp = false, have_phis = false;
};

// The inputs restricted to `rows` rows of their grid from `first_row`: the
// three fields read only those rows, and their records hold nx x rows
// points. Only for fields with read_rows (NetCDF).
Inputs rows_of(const Inputs& inputs, std::size_t first_row, std::size_t rows);

// Opens every input, tells NetCDF from GRIB by the first bytes, and finds
// the three fields; false with the reason (naming the file, the variable or
// message and what is wrong).
bool find_inputs(const std::vector<std::string>& paths, Inputs& inputs, std::string& why);

// The fields of NetCDF files: air_temperature on model levels, ECMWF's lnsp
// (by name or GRIB code 152) or surface_air_pressure, and
// surface_geopotential or surface_altitude.
bool find_netcdf_fields(Inputs& inputs, std::string& why);

// The fields of GRIB files by paramId: 130 on hybrid levels with pv, 152 at
// hybrid level 1 or 134, 129 or 228002.
bool find_grib_fields(Inputs& inputs, std::string& why);

// The grids and times of the three fields agree; false naming both.
bool fields_agree(const Inputs& inputs, std::string& why);

// The level indices (of ta.level_codes) converted for a card's NLVLUP: the
// NLVLUP + 1 lowest, top first (all of them when there are fewer).
std::vector<std::size_t> needed_levels(const Field& ta, std::int64_t level_up);

}  // namespace model
