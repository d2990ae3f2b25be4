// Opening a NetCDF file that nobody vouches for (a model's output, a file
// given as a pattern): damaged or hostile files are refused with a reason
// before anything is allocated from what their headers declare, and what
// the netCDF library (or HDF5 under it) cannot survive happens in a child
// process, never in the caller.
#pragma once

#include <cstdint>
#include <string>

namespace companion {

// Opens `path` read-only into `nc`: a NetCDF-3 file's header is read by the
// toolkit's own reader first (classic_header.h); then a child process opens
// the file with the library and surveys it (survey_netcdf with its data
// touched), so that a crash or an endless allocation there becomes a
// refusal; then the file is opened here and surveyed again (without its
// data). Each variable's declared size is for the reader to check before
// reading it (declared_size_fits).
// False with the reason, naming the file (and the variable where one is to
// blame); `nc` is -1 then.
bool open_untrusted_netcdf(const std::string& path, int& nc, std::string& why);

// The child's time limit: 30 s, in which any sound file's header is read;
// a library caught in a loop by a hostile header is stopped then.
void set_untrusted_time_limit(unsigned seconds);

// Walks an open file's header: every dimension, variable and attribute is
// asked for and every attribute's values read (into memory the file's
// length bounds), each status checked. With `touch_data`, the first and the
// last value of every numeric variable are read too, which takes the
// library through its data path (chunk indices, filters). False with the
// reason (without the file's name).
bool survey_netcdf(int nc, std::uint64_t file_length, bool touch_data, std::string& why);

// A variable's declared size (its dimensions' product times its type's
// size) weighed against `file_length`, before it is read: stored as it is
// (contiguous, or a NetCDF-3 file) it must fit in the file, chunked and
// perhaps compressed it may be at most 1100 times the file (deflate's best
// ratio is about 1032). A NetCDF-4 variable never written is allowed in a
// file until it is read (its values would all be fill values). False with
// the reason ("declares 68719476736 bytes of data, more than a file of 9871
// bytes holds"), for the caller to name the file and the variable.
bool declared_size_fits(int nc, int var, std::uint64_t file_length, std::string& why);

}  // namespace companion
