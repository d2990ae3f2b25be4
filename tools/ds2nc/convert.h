// The whole conversion of one dataset file into one NetCDF file.
#pragma once

#include <string>

#include "tools/ds2nc/options.h"

namespace ds2nc {

// Lists and checks the input, plans the file, writes it under a temporary
// name and gives it its name when complete. Messages go to standard error;
// the result is the exit status: 0, or 1 when nothing was written.
int convert(const Options& options, const std::string& command_line);

}  // namespace ds2nc
