// A NetCDF file being written, and the few netCDF calls ds2nc makes. The
// first failing call's status is kept, with the system's error number seen
// then; every later call does nothing, so a sequence of definitions is
// checked once at its end.
#pragma once

#include <cerrno>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace ds2nc {

struct NetcdfFile {
    int id = -1;           // -1 until the file is created
    int status = 0;        // NC_NOERR
    int system_error = 0;  // errno as the failing call left it
    bool ok() const { return status == 0; }
    // Makes one netCDF call, returning its status, unless one has failed.
    template <class Call>
    void call(Call&& netcdf_call) {
        if (!ok()) return;
        errno = 0;
        const int s = netcdf_call();
        if (s != 0) {
            status = s;
            system_error = errno;
        }
    }
    // The netCDF library's text for status, and the system's reason when
    // the library's own code hides it ("NetCDF: HDF error (No space left on
    // device)").
    std::string error() const;
};

int define_dimension(NetcdfFile& f, const std::string& name, std::size_t length);
int define_variable(NetcdfFile& f, const std::string& name, int type,
                    std::initializer_list<int> dims);
void put_text(NetcdfFile& f, int var, const char* name, std::string_view text);
void put_double(NetcdfFile& f, int var, const char* name, double value);
// An integer attribute of the given type (NC_INT64, NC_INT or NC_DOUBLE).
void put_integer(NetcdfFile& f, int var, const char* name, int type, std::int64_t value);
void write_doubles(NetcdfFile& f, int var, std::span<const double> values);
void write_integers(NetcdfFile& f, int var, std::span<const std::int64_t> values);

}  // namespace ds2nc
