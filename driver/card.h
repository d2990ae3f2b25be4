// The parameter card and its echo on the report.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Columns 11-20: the lapse rate gam (K/m); columns 21-25: nlvlup, the number
// of levels above the last inventoried one. Columns 1-10 and past 25 are
// ignored. On a field that is not a number, false with `bad_field` naming
// it ("GAM" or "NLVLUP") and `bad_text` holding its columns.
bool read_card(std::string_view line, double& gam, std::int64_t& nlvlup, std::string& bad_field,
               std::string& bad_text);

// " GAM= 0.650E-02 TEMP. LEVEL USED IS ILEV - 0 + 1/2"
std::string parameter_echo(double gam, std::int64_t nlvlup);

// The label line of the first step: kind, step (10 columns), two blanks,
// name, level (10 columns), dim1, dim2, aux and npack (6 columns each).
std::string label_line(std::span<const std::int64_t> ibuf);
