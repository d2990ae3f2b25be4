/*
 * Carries variables from one open NetCDF file to another through the C library, definitions first
 * and values later. define_copy gives the output the variable's dimensions, type and attributes;
 * once the caller has left define mode, copy_values finds both variables by name and moves the
 * stored numbers without unpacking them, so the copied packing attributes still apply. The status
 * test they share words a library error into `why`.
 */
#include "tools/model/netcdf_copy.h"

#include <netcdf.h>

#include <cstdint>

namespace model {
namespace {

bool failed(int status, const std::string& what, std::string& why) {
    if (status == NC_NOERR) return false;
    why = what + ": " + nc_strerror(status);
    return true;
}

// The id in `out` of dimension `dim` of `in`, defined when missing.
int dimension_in(int in, int dim, int out, std::string& why) {
    char name[NC_MAX_NAME + 1] = "";
    std::size_t length = 0;
    int id = -1;
    if (failed(nc_inq_dim(in, dim, name, &length), "a dimension cannot be read", why)) return -1;
    if (nc_inq_dimid(out, name, &id) == NC_NOERR) return id;
    return failed(nc_def_dim(out, name, length, &id), std::string("cannot define ") + name, why)
               ? -1
               : id;
}

}  // namespace

int define_copy(int in, int var, int out, std::string& why) {
    char name[NC_MAX_NAME + 1] = "";
    nc_type type = NC_NAT;
    int ndims = 0, natts = 0, dims[NC_MAX_VAR_DIMS];
    if (failed(nc_inq_var(in, var, name, &type, &ndims, dims, &natts), "a variable cannot be read",
               why))
        return -1;
    int id = -1;
    // A variable already there is returned before its dimensions or attributes are looked at, so a
    // repeated call adds nothing.
    if (nc_inq_varid(out, name, &id) == NC_NOERR) return id;
    // The input's dimension ids are replaced in the same array by the output's, because an id has
    // meaning in its own file alone and nc_def_var takes those of `out`.
    for (int d = 0; d < ndims; ++d)
        if ((dims[d] = dimension_in(in, dims[d], out, why)) < 0) return -1;
    if (failed(nc_def_var(out, name, type, ndims, dims, &id), std::string("cannot define ") + name,
               why))
        return -1;
    for (int a = 0; a < natts; ++a) {
        char att[NC_MAX_NAME + 1] = "";
        if (failed(nc_inq_attname(in, var, a, att), "an attribute cannot be read", why) ||
            failed(nc_copy_att(in, var, att, out, id),
                   std::string("cannot copy ") + name + ":" + att, why))
            return -1;
    }
    return id;
}

bool copy_values(int in, int out, const std::vector<std::string>& names, std::string& why) {
    for (const std::string& name : names) {
        int from = -1, to = -1, ndims = 0, dims[NC_MAX_VAR_DIMS];
        nc_type type = NC_NAT;
        std::size_t size = 0, count = 1;
        if (failed(nc_inq_varid(in, name.c_str(), &from), name, why) ||
            failed(nc_inq_varid(out, name.c_str(), &to), name, why) ||
            failed(nc_inq_var(in, from, nullptr, &type, &ndims, dims, nullptr), name, why) ||
            failed(nc_inq_type(in, type, nullptr, &size), name, why))
            return false;
        // User-defined types have ids above NC_STRING and are passed over too.
        if (type == NC_STRING || type > NC_STRING) continue;  // text of variable length: left empty
        for (int d = 0; d < ndims; ++d) {
            std::size_t length = 0;
            nc_inq_dimlen(in, dims[d], &length);
            count *= length;
        }
        // Values keep their stored type: a float variable of 3 by 4 takes 12 * 4 + 1 = 49 bytes,
        // and a scalar, with no lengths to multiply, one element. The extra byte keeps the buffer
        // from being empty when a record dimension has length 0.
        std::vector<std::uint8_t> bytes(count * size + 1);
        if (failed(nc_get_var(in, from, bytes.data()), "cannot read " + name, why) ||
            failed(nc_put_var(out, to, bytes.data()), "cannot write " + name, why))
            return false;
    }
    return true;
}

int creation_mode(int nc) {
    // Kept if the inquiry fails, which then gives a NetCDF-4 file.
    int format = NC_FORMAT_NETCDF4;
    nc_inq_format(nc, &format);
    switch (format) {
        case NC_FORMAT_CLASSIC: return NC_CLOBBER;
        case NC_FORMAT_64BIT_OFFSET: return NC_CLOBBER | NC_64BIT_OFFSET;
        case NC_FORMAT_CDF5: return NC_CLOBBER | NC_64BIT_DATA;
        case NC_FORMAT_NETCDF4_CLASSIC: return NC_CLOBBER | NC_NETCDF4 | NC_CLASSIC_MODEL;
        default: return NC_CLOBBER | NC_NETCDF4;
    }
}

}  // namespace model
