#include "tools/model/run.h"

namespace model {

bool write_grib_coordinates_result(const Inputs&, const Options& o, const std::string&, Progress&,
                                   std::string& why) {
    why = o.output + ": NetCDF output of GRIB input is not written yet";
    return false;
}

}  // namespace model
