// The three inputs of kelmar in a set of NetCDF files: found by their CF
// standard_name, their units checked.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tools/nc2ds/netcdf_input.h"
#include "tools/nc2ds/options.h"
#include "tools/nc2ds/source.h"

namespace nc2ds {

struct KelmarInputs {
    Source ta, ps, orography;
    Conversion to_lnsp{Conversion::log_scale, 1.0};  // surface pressure in Pa, then ln
    Conversion to_phis;                              // altitude x 9.80616, or as it is
};

// air_temperature (K) on sigma or hybrid sigma-pressure levels,
// surface_air_pressure (with pressure units) and surface_geopotential (m2
// s-2) or surface_altitude (m); false with the reason when one is missing,
// ambiguous, of other units, or (for the surface fields) has levels.
bool find_kelmar_inputs(const Options& options,
                        const std::vector<std::unique_ptr<InputFile>>& files, KelmarInputs& inputs,
                        std::string& why);

}  // namespace nc2ds
