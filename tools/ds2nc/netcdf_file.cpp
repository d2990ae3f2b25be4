/*
 * Wraps the netCDF C calls that define dimensions and variables and write attributes and data.
 * Each goes through NetcdfFile::call, so failures collect in `f` and the caller has to check it
 * there. The ids returned by the define functions stay -1 when their call fails or is skipped.
 */
#include "tools/ds2nc/netcdf_file.h"

#include <netcdf.h>

#include <vector>

#include "tools/common/netcdf/netcdf_reason.h"

namespace ds2nc {

std::string NetcdfFile::error() const { return companion::netcdf_reason(status, system_error); }

int define_dimension(NetcdfFile& f, const std::string& name, std::size_t length) {
    int id = -1;
    f.call([&] { return nc_def_dim(f.id, name.c_str(), length, &id); });
    return id;
}

int define_variable(NetcdfFile& f, const std::string& name, int type,
                    std::initializer_list<int> dims) {
    int id = -1;
    const std::vector<int> ids(dims);
    // An empty list of dimensions defines a scalar variable.
    f.call([&] {
        return nc_def_var(f.id, name.c_str(), type, static_cast<int>(ids.size()), ids.data(), &id);
    });
    return id;
}

void put_text(NetcdfFile& f, int var, const char* name, std::string_view text) {
    // The length is passed along, so the text needs no terminating null.
    f.call([&] { return nc_put_att_text(f.id, var, name, text.size(), text.data()); });
}

void put_double(NetcdfFile& f, int var, const char* name, double value) {
    f.call([&] { return nc_put_att_double(f.id, var, name, NC_DOUBLE, 1, &value); });
}

void put_integer(NetcdfFile& f, int var, const char* name, int type, std::int64_t value) {
    const long long v = value;
    f.call([&] { return nc_put_att_longlong(f.id, var, name, type, 1, &v); });
}

void write_doubles(NetcdfFile& f, int var, std::span<const double> values) {
    // The library gets no length and writes the whole variable, so `values` must hold as many
    // elements as the variable's dimensions make.
    f.call([&] { return nc_put_var_double(f.id, var, values.data()); });
}

// The netCDF library converts to the variable's type and refuses a value
// that does not fit it.
void write_integers(NetcdfFile& f, int var, std::span<const std::int64_t> values) {
    // std::int64_t may be `long`, whose pointer does not convert to the `long long` pointer the
    // library takes, hence the copy.
    const std::vector<long long> v(values.begin(), values.end());
    f.call([&] { return nc_put_var_longlong(f.id, var, v.data()); });
}

}  // namespace ds2nc
