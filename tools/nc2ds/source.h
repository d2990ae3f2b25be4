// A NetCDF variable as nc2ds reads it: which of its dimensions is time,
// level, latitude and longitude, the grid its rows and columns are written
// on, its steps and level codes, and what marks a value as missing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tools/nc2ds/cf_time.h"
#include "tools/nc2ds/netcdf_input.h"
#include "tools/nc2ds/options.h"

namespace nc2ds {

// The latitudes (south first; north first in a file ds2nc wrote from
// north-first records) and longitudes (west to east) of the records, or
// the indices of a file ds2nc wrote without them; `reversed` when the file
// holds them the other way round.
struct Horizontal {
    std::vector<double> lat, lon;
    bool rows_reversed = false, columns_reversed = false;
    std::size_t points() const { return lat.size() * lon.size(); }
};

enum class TimeKind {
    none,   // the variable has no time dimension: one record, step 0
    steps,  // a coordinate of step numbers (as ds2nc writes without CF time)
    cf,     // CF time: UNIT since DATE
};

struct TimeAxis {
    TimeKind kind = TimeKind::none;
    std::vector<double> values;       // in file order
    TimeReference reference;          // for CF time
    std::vector<std::int64_t> steps;  // one per time, for the labels
};

// The levels in the order they are written, with the file's index of each.
struct Levels {
    std::vector<std::size_t> index;   // file index of each written level
    std::vector<std::int64_t> codes;  // level code of each written level
};

// Which raw values are missing, and how stored values become values.
struct Unpacking {
    bool packed = false;  // scale_factor or add_offset given
    double scale = 1.0, offset = 0.0;
    std::vector<double> fills;  // _FillValue (or the netCDF default) and missing_value
    bool has_min = false, has_max = false, range_on_raw = true;
    double min = 0.0, max = 0.0;
};

struct Source {
    const InputFile* file = nullptr;
    int var = -1;
    std::string name;  // the variable's name
    Shape shape;
    int time_pos = -1, level_pos = -1, lat_pos = -1, lon_pos = -1;  // in shape
    Horizontal grid;
    TimeAxis time;
    Levels levels;  // one level (file index 0) when there is no level dimension
    Unpacking unpacking;

    // "FILE: VAR", the way messages name the variable.
    std::string what() const { return file->path() + ": " + name; }
    std::size_t times() const { return time_pos < 0 ? 1 : shape.lengths[time_pos]; }
};

// What the attributes of a variable of this netCDF type say of its values:
// scale_factor and add_offset, _FillValue (else the netCDF default fill),
// missing_value, valid_range, valid_min and valid_max. False with the reason
// when one of them is text, holds more values than it may (valid_range: 2,
// the others but missing_value: 1), or valid_range comes with valid_min or
// valid_max: none is ever passed over.
bool unpacking_of(int nc, int var, int type, Unpacking& unpacking, std::string& why);

// Identifies the dimensions of `var` from the CF attributes of their
// coordinate variables and reads its grid, time axis and missing-value
// attributes. False with the reason (naming the variable) when a dimension
// cannot be identified, is empty, or two are of one kind, latitude or
// longitude is missing, the grid is beyond the built capacity (before any
// coordinate is read), a coordinate is not in order or holds its own fill
// value, two times are the same, or an attribute is refused (unpacking_of).
bool describe_variable(const InputFile& file, int var, Source& source, std::string& why);

// The steps of the records: 1, 2, 3, ... for CF time, or (time - start) /
// length with --step-length and --start; the values of a coordinate of step
// numbers; 0 without a time dimension.
bool assign_steps(const Options& options, Source& source, std::string& why);

// The level codes of the level dimension: ds2nc's level codes when the file
// holds them (file order), or round(1000 x sigma) of a sigma or hybrid
// sigma-pressure coordinate (top first); false for any other vertical
// coordinate, a level below 0 or two levels of one code.
bool level_codes(Source& source, std::string& why);

// Refuses a grid of more points than kelmar's fields hold (describe_variable
// already has).
bool within_capacity(const Source& source, std::string& why);

// Values that could not be taken: how many, and where the first lies.
struct BadValues {
    std::size_t count = 0;
    std::string first;       // "ta(time=0, lev=3, lat=1, lon=7)"
    std::size_t offset = 0;  // of the first, in the variable's values in file order
};

// How values become the record's: as they are, times a factor, or the log of
// the value times a factor (a surface pressure into ln of Pa).
struct Conversion {
    enum Kind { none, scale, log_scale } kind = none;
    double factor = 1.0;
};

// Reads the field of time index t and file level index k into `field`,
// south-first rows of west-to-east values, unpacked and converted. Missing
// values are counted in `missing`; values the conversion cannot take (the
// log of a pressure not above 0) in `unusable`.
bool read_field(const Source& source, std::size_t t, std::size_t k, const Conversion& c,
                std::vector<double>& slab, std::span<double> field, BadValues& missing,
                BadValues& unusable, std::string& why);

// Pa per unit of a pressure's units ("Pa", "hPa", "mbar", ...); 0 when unknown.
double pascals_per_unit(const std::string& units);

}  // namespace nc2ds
