// A GRIB file (edition 1 or 2) as kelmar-model reads it with ecCodes: the
// keys of every message, taken once, and the values of one message at a
// time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

typedef struct grib_handle codes_handle;

namespace model {

struct GribMessage {
    std::int64_t offset = 0;  // of the message in the file
    long edition = 0, param = 0, level = 0;
    std::string level_type;  // typeOfLevel
    std::string grid_type;   // gridType: regular_ll, regular_gg, reduced_gg, sh, ...
    long ni = 0, nj = 0;     // Ni, Nj (0 where the grid has none, as reduced grids)
    std::size_t points = 0;  // numberOfPoints (values of a spectral field)
    double valid = 0.0;      // validityDate and validityTime, in seconds
    std::vector<double> pv;  // the pv array of hybrid levels
};

class GribFile {
public:
    GribFile() = default;
    ~GribFile();
    GribFile(const GribFile&) = delete;
    GribFile& operator=(const GribFile&) = delete;

    // Opens the file and takes the keys of every message; false with the
    // reason.
    bool open(const std::string& path, std::string& why);
    // Opens the file again, on a descriptor of its own (a child process's).
    bool reopen(std::string& why);
    const std::string& path() const { return path_; }
    const std::vector<GribMessage>& messages() const { return messages_; }
    // "FILE: message N" (counted from 1).
    std::string where(std::size_t message) const;
    // The message again, as a handle the caller deletes; nullptr with the reason.
    codes_handle* handle(std::size_t message, std::string& why);
    // Its values (exactly `values.size()` of them) in the message's order;
    // false with the reason, a missing value among them too.
    bool values(std::size_t message, std::span<double> values, std::string& why);

private:
    std::string path_;
    std::FILE* file_ = nullptr;
    std::vector<GribMessage> messages_;
};

// True when the file's first bytes are those of a GRIB message.
bool looks_like_grib(const std::string& head);
// True for the first bytes of a NetCDF file (classic, 64-bit offset, CDF-5,
// or NetCDF-4, an HDF5 file).
bool looks_like_netcdf(const std::string& head);

}  // namespace model
