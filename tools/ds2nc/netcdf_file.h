// A NetCDF file being written, and the few netCDF calls ds2nc makes. The
// first failing call's status is kept; every later call does nothing, so a
// sequence of definitions is checked once at its end.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace ds2nc {

struct NetcdfFile {
    int id = -1;
    int status = 0;  // NC_NOERR
    bool ok() const { return status == 0; }
    void check(int s) {
        if (status == 0) status = s;
    }
    std::string error() const;  // the netCDF library's text for status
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
