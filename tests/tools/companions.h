// Helpers of the companions' tests: running dsgen, dsinfo and kelmar in a
// test directory, and reading a dataset file back with the toolkit's own
// field reader.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace companions {

support::RunResult dsgen(const support::TempDir& dir, const std::vector<std::string>& args);
support::RunResult dsinfo(const support::TempDir& dir, const std::vector<std::string>& args);
support::RunResult kelmar(const support::TempDir& dir, const std::vector<std::string>& args);

// One entry of a dataset file: its label as read and its decoded values.
struct Field {
    std::string kind, name;
    std::int64_t nstep = 0, level = 0, dim1 = 0, dim2 = 0, aux = 0, npack = 0;
    std::vector<double> values;
};

// Every entry of the file, read with getfld2 one entry after another.
std::vector<Field> read_fields(const std::filesystem::path& file);

}  // namespace companions
