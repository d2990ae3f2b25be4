// A model file is known by its first bytes: NetCDF classic ("CDF\1"),
// 64-bit offset ("CDF\2"), NetCDF-4 (HDF5's signature "\x89HDF"), and GRIB
// of any edition ("GRIB").
#include <fstream>

#include "tools/batch/batch.h"

namespace batch {

Kind kind_of(const fs::path& file) {
    // Only a regular file is opened: a pipe would hold the runner up.
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return Kind::other;
    std::ifstream in(file, std::ios::binary);
    char head[4] = {};
    if (!in.read(head, sizeof head)) return Kind::other;
    const std::string_view h(head, sizeof head);
    if (h == std::string_view("CDF\x01", 4) || h == std::string_view("CDF\x02", 4) ||
        h == "\x89HDF")
        return Kind::netcdf;
    if (h == "GRIB") return Kind::grib;
    return Kind::other;
}

}  // namespace batch
