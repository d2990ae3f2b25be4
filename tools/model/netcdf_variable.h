// A NetCDF variable as kelmar-model reads it: nc2ds's description of its
// dimensions, time axis, levels and missing values, with grids of 2-D
// latitude and longitude as well, and its fields in the file's order.
#pragma once

#include <span>
#include <string>

#include "tools/model/fields.h"
#include "tools/nc2ds/source.h"

namespace model {

// Describes the variable: with 1-D latitude and longitude as nc2ds does,
// else over two dimensions that the variable's `coordinates` attribute
// gives 2-D latitudes and longitudes (lat_pos the first, lon_pos the second
// of them in the variable's order). False with the reason.
bool describe_netcdf(const nc2ds::InputFile& file, int var, nc2ds::Source& source,
                     std::string& why);

// The field of a described variable: its grid in file order, its times (in
// seconds for CF time), the level codes of nc2ds (temperature), and a reader
// that refuses fill values and applies scale_factor, add_offset and the
// conversion.
Field netcdf_field(const nc2ds::Source& source, const nc2ds::Conversion& conversion);

}  // namespace model
