// Copies of variables from one NetCDF file into another being defined:
// their dimensions (made by name when missing), attributes and values.
#pragma once

#include <string>
#include <vector>

namespace model {

// Defines in `out` (in define mode) the variable `var` of `in` under its own
// name, with its attributes, unless one of that name is there; returns its
// id in `out`, or -1 with the reason.
int define_copy(int in, int var, int out, std::string& why);

// Copies the values of every variable of `in` named in `names` into the
// variable of that name in `out` (in data mode); false with the reason.
bool copy_values(int in, int out, const std::vector<std::string>& names, std::string& why);

// The netCDF mode that creates a file of the format of `nc`.
int creation_mode(int nc);

}  // namespace model
