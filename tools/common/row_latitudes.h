// The latitudes of the rows of a regular or a centred grid, shared by the
// companions that put coordinates on a record's rows (ds2nc, dsplot).
#pragma once

#include <cstdint>
#include <vector>

namespace companion {

// dim2 rows from the south pole to the north pole, both poles included
// (dim2 >= 2).
void regular_latitudes(std::int64_t dim2, std::vector<double>& lat);

// The centres of dim2 equal rows from the south pole to the north pole,
// half a row from each pole (as dsgen writes its sample fields).
void centred_latitudes(std::int64_t dim2, std::vector<double>& lat);

}  // namespace companion
