/*
 * Walks an open file through the netCDF library and stops at the first status that is not good.
 * survey_netcdf goes through the dimensions, the global attributes and then each variable's
 * attributes and, if asked, its end values; what it reads is thrown away, since only success
 * matters. declared_size_fits stands apart from that walk and weighs one variable's size by
 * arithmetic alone, without reading its data.
 */
#include <netcdf.h>

#include <vector>

#include "tools/common/netcdf/open_untrusted.h"

namespace companion {
namespace {

constexpr std::uint64_t compression_allowance = 1100;

// Writes `why` only on failure, so calls can be chained with || and the first one to fail leaves
// its reason.
bool ok(int status, const std::string& what, std::string& why) {
    if (status == NC_NOERR) return true;
    why = what + ": " + nc_strerror(status);
    return false;
}

std::string var_name(int nc, int var) {
    char name[NC_MAX_NAME + 1] = "";
    // Falls back to the variable's number, so that a message can still point at it when its name
    // cannot be read.
    if (nc_inq_varname(nc, var, name) != NC_NOERR) return "variable " + std::to_string(var);
    return name;
}

// Reads one attribute's values into memory that the file's length bounds.
bool read_attribute(int nc, int var, int a, std::uint64_t length, const std::string& owner,
                    std::string& why) {
    char name[NC_MAX_NAME + 1] = "";
    nc_type type = NC_NAT;
    std::size_t count = 0, size = 0;
    if (!ok(nc_inq_attname(nc, var, a, name), owner + ": an attribute's name", why) ||
        !ok(nc_inq_att(nc, var, name, &type, &count), owner + ": attribute " + name, why))
        return false;
    if (type == NC_STRING) {
        std::vector<char*> texts(count, nullptr);
        if (count > length) return ok(NC_EINVAL, owner + ": attribute " + name, why);
        const int status = nc_get_att_string(nc, var, name, texts.data());
        // The library allocates each string and the vector owns only the pointers, so the strings
        // must be handed back after a successful read.
        if (status == NC_NOERR) nc_free_string(count, texts.data());
        return ok(status, owner + ": attribute " + name, why);
    }
    if (type < NC_BYTE || type > NC_UINT64) return true;  // a user-defined type: not read
    if (!ok(nc_inq_type(nc, type, nullptr, &size), owner + ": attribute " + name, why))
        return false;
    // Dividing the length avoids a product that could overflow: with 8-byte values, a file of 1000
    // bytes allows at most 125. The inner choice guards against division by zero.
    if (count > length / (size ? size : 1)) {
        why = owner + ": attribute " + name + " declares " + std::to_string(count) +
              " values, more than the file holds";
        return false;
    }
    // The extra byte keeps the buffer from being empty when the attribute has no values.
    std::vector<unsigned char> values(count * size + 1);
    return ok(nc_get_att(nc, var, name, values.data()), owner + ": attribute " + name, why);
}

bool attributes(int nc, int var, std::uint64_t length, std::string& why) {
    int count = 0;
    const std::string owner = var == NC_GLOBAL ? "global attributes" : var_name(nc, var);
    // The count can be asked for with NC_GLOBAL as well as with a variable's number, so one loop
    // serves both.
    if (!ok(nc_inq_varnatts(nc, var, &count), owner, why)) return false;
    for (int a = 0; a < count; ++a)
        if (!read_attribute(nc, var, a, length, owner, why)) return false;
    return true;
}

// The first and the last value of a numeric variable.
bool touch_values(int nc, int var, std::string& why) {
    const std::string name = var_name(nc, var);
    nc_type type = NC_NAT;
    int rank = 0, dims[NC_MAX_VAR_DIMS];
    if (!ok(nc_inq_var(nc, var, nullptr, &type, &rank, dims, nullptr), name, why)) return false;
    if (type < NC_BYTE || type > NC_UINT64 || type == NC_STRING) return true;
    // A scalar has rank 0: both index lists stay empty and its single value is read twice.
    std::vector<std::size_t> first(static_cast<std::size_t>(rank), 0), last = first;
    for (int d = 0; d < rank; ++d) {
        std::size_t n = 0;
        if (!ok(nc_inq_dimlen(nc, dims[d], &n), name, why)) return false;
        // A dimension of length 0, such as an unlimited one without records, means there is no
        // value to touch; it would also make `n - 1` wrap.
        if (n == 0) return true;
        // For dimensions of 4 and 10 the last index is (3, 9).
        last[static_cast<std::size_t>(d)] = n - 1;
    }
    double value = 0.0;
    // NC_ERANGE reports a value that does not fit the requested type, not a failed read, so it
    // passes for either value. If the first read fails otherwise, its status is carried into `b`
    // and the second is not tried.
    const int a = nc_get_var1_double(nc, var, first.data(), &value);
    const int b =
        a == NC_NOERR || a == NC_ERANGE ? nc_get_var1_double(nc, var, last.data(), &value) : a;
    return b == NC_ERANGE || ok(b, name + ": its data cannot be read", why);
}

}  // namespace

bool survey_netcdf(int nc, std::uint64_t length, bool touch, std::string& why) {
    int ndims = 0, nvars = 0, natts = 0, unlimited = -1;
    if (!ok(nc_inq(nc, &ndims, &nvars, &natts, &unlimited), "its header", why)) return false;
    for (int d = 0; d < ndims; ++d) {
        char name[NC_MAX_NAME + 1] = "";
        std::size_t n = 0;
        // The ids of the dimensions run from 0, so the number serves to name one that cannot be
        // read.
        if (!ok(nc_inq_dim(nc, d, name, &n), "dimension " + std::to_string(d), why)) return false;
    }
    if (!attributes(nc, NC_GLOBAL, length, why)) return false;
    for (int v = 0; v < nvars; ++v)
        if (!attributes(nc, v, length, why) || (touch && !touch_values(nc, v, why))) return false;
    return true;
}

bool declared_size_fits(int nc, int var, std::uint64_t length, std::string& why) {
    const std::string name = var_name(nc, var);
    nc_type type = NC_NAT;
    // Storage starts as contiguous, so a NetCDF-3 file, which is not asked about chunking below,
    // gets the strict limit.
    int rank = 0, dims[NC_MAX_VAR_DIMS], format = 0, storage = NC_CONTIGUOUS;
    std::size_t size = 0;
    if (!ok(nc_inq_var(nc, var, nullptr, &type, &rank, dims, nullptr), name, why)) return false;
    // Strings and user-defined types are not weighed here and pass.
    if (type < NC_BYTE || type > NC_UINT64 || type == NC_STRING) return true;
    if (!ok(nc_inq_type(nc, type, nullptr, &size), name, why)) return false;
    std::uint64_t bytes = size;
    for (int d = 0; d < rank; ++d) {
        std::size_t n = 0;
        if (!ok(nc_inq_dimlen(nc, dims[d], &n), name, why)) return false;
        // An overflow is held at the largest value, where later lengths of one or more keep it; a
        // later length of 0 still brings the product to 0, as it should be.
        if (__builtin_mul_overflow(bytes, n, &bytes)) bytes = UINT64_MAX;
    }
    if (nc_inq_format(nc, &format) == NC_NOERR &&
        (format == NC_FORMAT_NETCDF4 || format == NC_FORMAT_NETCDF4_CLASSIC) &&
        !ok(nc_inq_var_chunking(nc, var, &storage, nullptr), name, why))
        return false;
    // A chunked variable in a file of 9871 bytes may declare up to 10858100 bytes, any other only
    // 9871. Where the multiplication would overflow, the plain length is the limit.
    const std::uint64_t room = storage == NC_CHUNKED && length < UINT64_MAX / compression_allowance
                                   ? length * compression_allowance
                                   : length;
    if (bytes <= room) return true;
    why = "declares " +
          (bytes == UINT64_MAX ? std::string("more than 2^64") : std::to_string(bytes)) +
          " bytes of data, more than a file of " + std::to_string(length) + " bytes holds";
    return false;
}

}  // namespace companion
