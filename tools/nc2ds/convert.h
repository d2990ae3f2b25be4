// The two conversions of nc2ds, and the writing of one variable's records
// that both use.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "tools/nc2ds/dataset_writer.h"
#include "tools/nc2ds/options.h"
#include "tools/nc2ds/source.h"

namespace nc2ds {

// The single-variable form and the --kelmar form. Messages go to standard
// error; the result is the exit status: 0, or 1 when nothing was written.
int convert_variable(const Options& options);
int convert_kelmar(const Options& options);

// Writes the records of `source` named `name`: for each of its first
// `times` times, every level in the written order, at the level codes of
// source.levels (or `level` without a level dimension). False with the
// reason when the file cannot be read or a value is missing or unusable;
// the remaining values are still looked at, so the message counts them all.
bool write_source(const Source& source, DatasetWriter& writer, std::string_view name,
                  std::int64_t level, const Conversion& conversion, std::size_t times,
                  std::string_view unusable_what, std::string& why);

// "nc2ds: " and the message on standard error; returns 1.
int refuse(const std::string& message);

// "nc2ds: warning: " and the message on standard error.
void warn(const std::string& message);

// Warnings on values that point at a mistake in a file's labels, each
// naming the likely cause: a surface_geopotential whose largest value lies
// above 0 (there is land) but below 9000 m2 s-2 (altitudes in m), and LNSP
// records of values above 20 (pressures, not their log).
void check_geopotential(const Source& source, double largest);
void check_log_pressure(const Source& source, const std::string& output, double largest);

}  // namespace nc2ds
