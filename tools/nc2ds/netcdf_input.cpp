/*
 * Wraps the netCDF C library for the rest of nc2ds: InputFile owns an open file's id, and the free
 * functions answer questions about that file by id. Library failures come back as false with a
 * reason, or as -1, 0 or an empty result where absence is an ordinary answer. None of the
 * functions keeps state between calls, but the id they are given must belong to a file that is
 * still open.
 */
#include "tools/nc2ds/netcdf_input.h"

#include <netcdf.h>

namespace nc2ds {

InputFile::~InputFile() {
    if (id_ >= 0) nc_close(id_);
}

bool InputFile::open(const std::string& path, std::string& why) {
    path_ = path;
    const int status = nc_open(path.c_str(), NC_NOWRITE, &id_);
    if (status != NC_NOERR) {
        // Marks the object as holding no file, so the destructor does not close an id that was
        // never opened.
        id_ = -1;
        why = "cannot read " + path + ": " + nc_strerror(status);
        return false;
    }
    return true;
}

// The buffer starts empty, so a failed inquiry gives an empty name and not an error.
std::string variable_name(int nc, int var) {
    char name[NC_MAX_NAME + 1] = "";
    nc_inq_varname(nc, var, name);
    return name;
}

bool variable_shape(int nc, int var, Shape& shape, std::string& why) {
    shape = Shape{};
    int ndims = 0;
    nc_type type = NC_NAT;
    int ids[NC_MAX_VAR_DIMS];
    int status = nc_inq_var(nc, var, nullptr, &type, &ndims, ids, nullptr);
    shape.type = type;
    // If the variable inquiry fails the loop does not run, and a failing dimension ends it, so
    // `shape` is complete only when the result is true. The three lists grow together and share
    // one index. An unlimited dimension reports its current number of records.
    for (int d = 0; d < ndims && status == NC_NOERR; ++d) {
        char name[NC_MAX_NAME + 1] = "";
        std::size_t length = 0;
        status = nc_inq_dim(nc, ids[d], name, &length);
        shape.dims.push_back(ids[d]);
        shape.names.emplace_back(name);
        shape.lengths.push_back(length);
    }
    if (status != NC_NOERR) why = nc_strerror(status);
    return status == NC_NOERR;
}

int find_variable(int nc, const std::string& name) {
    int var = -1;
    return nc_inq_varid(nc, name.c_str(), &var) == NC_NOERR ? var : -1;
}

int coordinate_variable(int nc, int dim) {
    char name[NC_MAX_NAME + 1] = "";
    if (nc_inq_dimname(nc, dim, name) != NC_NOERR) return -1;
    const int var = find_variable(nc, name);
    int ndims = 0, ids[NC_MAX_VAR_DIMS];
    if (var < 0 || nc_inq_var(nc, var, nullptr, nullptr, &ndims, ids, nullptr) != NC_NOERR)
        return -1;
    // A two-dimensional lat(lat, lon) shares the dimension's name but is no coordinate variable,
    // so it gives -1.
    return ndims == 1 && ids[0] == dim ? var : -1;
}

std::optional<std::string> text_attribute(int nc, int var, const char* name) {
    nc_type type = NC_NAT;
    std::size_t length = 0;
    // Only NC_CHAR counts as text; an attribute stored as NC_STRING is treated as absent.
    if (nc_inq_att(nc, var, name, &type, &length) != NC_NOERR || type != NC_CHAR) return {};
    std::string text(length, '\0');
    if (nc_get_att_text(nc, var, name, text.data()) != NC_NOERR) return {};
    while (!text.empty() && (text.back() == '\0' || text.back() == ' ')) text.pop_back();
    const std::size_t first = text.find_first_not_of(' ');
    // An attribute that is present but blank gives empty text, which callers can tell from an
    // absent one.
    return first == std::string::npos ? std::string() : text.substr(first);
}

std::vector<double> number_attribute(int nc, int var, const char* name) {
    nc_type type = NC_NAT;
    std::size_t length = 0;
    if (nc_inq_att(nc, var, name, &type, &length) != NC_NOERR || type == NC_CHAR ||
        type == NC_STRING || length == 0)
        return {};
    std::vector<double> values(length);
    if (nc_get_att_double(nc, var, name, values.data()) != NC_NOERR) return {};
    return values;
}

int attribute_type(int nc, int var, const char* name) {
    nc_type type = NC_NAT;
    return nc_inq_atttype(nc, var, name, &type) == NC_NOERR ? type : 0;
}

bool read_doubles(int nc, int var, std::size_t count, std::vector<double>& values,
                  std::string& why) {
    // The library writes the whole variable into this buffer, so `count` must be the variable's
    // full number of values.
    values.assign(count, 0.0);
    if (count == 0) return true;
    const int status = nc_get_var_double(nc, var, values.data());
    if (status != NC_NOERR) why = nc_strerror(status);
    return status == NC_NOERR;
}

}  // namespace nc2ds
