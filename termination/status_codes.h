// The codes of the status line, in one table: the program or routine the
// line names, the codes it ends with and what they mean. The program uses
// the named constants when it ends; kelmar-batch gives the meanings in its
// table of runs; the README and the manual page list the same rows.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace toolkit::status_code {

// The program's own codes (the status line names KELMAR).
inline constexpr std::int64_t normal_end = 0;
inline constexpr std::int64_t no_levels = -1;
inline constexpr std::int64_t no_orography = -2;
inline constexpr std::int64_t orography_size = -3;
inline constexpr std::int64_t no_surface_pressure = -4;
inline constexpr std::int64_t surface_pressure_size = -5;
inline constexpr std::int64_t no_card = -6;
inline constexpr std::int64_t temperature_cut = -7;
inline constexpr std::int64_t negative_level_up = -8;
inline constexpr std::int64_t not_finite = -9;
inline constexpr std::int64_t temperature_size = -10;
inline constexpr std::int64_t stopped = -11;
inline constexpr std::int64_t inventory_refused = -12;
inline constexpr std::int64_t level_up_too_large = -99;

// One row: `name` ends with a code from `low` to `high`, meaning `text`.
struct Row {
    std::string_view name;
    std::int64_t low, high;
    std::string_view text;
};

inline constexpr std::array rows{
    Row{"KELMAR", normal_end, normal_end,
        "no further temperature record at the chosen level: normal end"},
    Row{"KELMAR", no_levels, no_levels,
        "the temperature file has fewer than 1 or more than 100 levels in its first step"},
    Row{"KELMAR", no_orography, no_orography, "no \"PHIS\" record of kind \"GRID\" on unit 3"},
    Row{"KELMAR", orography_size, orography_size,
        "the \"PHIS\" field's size (dim1 × dim2) differs from the temperature field's"},
    Row{"KELMAR", no_surface_pressure, no_surface_pressure,
        "no \"LNSP\" record for the temperature's step further on in unit 2 (steps out of order)"},
    Row{"KELMAR", surface_pressure_size, surface_pressure_size,
        "the \"LNSP\" field's size differs from the temperature field's"},
    Row{"KELMAR", no_card, no_card, "no parameter card"},
    Row{"KELMAR", temperature_cut, temperature_cut,
        "the temperature file breaks off inside an entry (cut short or damaged), or is a pipe, "
        "which cannot be read from its start a second time"},
    Row{"KELMAR", negative_level_up, negative_level_up, "NLVLUP is negative"},
    Row{"KELMAR", not_finite, not_finite,
        "a sea-level pressure is not a finite number (the report names step and point)"},
    Row{"KELMAR", temperature_size, temperature_size,
        "a temperature record's size differs from the first record's"},
    Row{"KELMAR", stopped, stopped, "the run was asked to stop by SIGTERM, SIGINT or SIGHUP"},
    Row{"KELMAR", inventory_refused, inventory_refused,
        "the system refused a read of the temperature file during its level inventory"},
    Row{"KELMAR", level_up_too_large, level_up_too_large,
        "NLVLUP is not smaller than the number of levels"},
    Row{"JCLPNT", -7, -1,
        "the command line does not fit: too many units or arguments, a name given twice, a "
        "second card file, a name of 128 characters or more"},
    Row{"LBLCHK", -1, -1, "a label with a packing density beyond 32"},
    Row{"RECGET", -1, -1, "a record larger than the program's buffer"},
    Row{"RECPUT", -2, -1, "the result label or data record could not be written"},
    Row{"RECPK2", -2, -2, "a result record larger than the buffer"},
    Row{"RECUP2", -1, -1, "a record with more values than the field holds"},
    Row{"FBUFFIN", -1, -1, "the level inventory was given unit 0"},
    Row{"PAVODL", -2, -1, "a field width outside 2 to 32 bits"},
};

// The meaning of code `code` of a status line naming `name`; "" when the
// table has no row for it.
constexpr std::string_view meaning(std::string_view name, std::int64_t code) {
    for (const Row& row : rows)
        if (row.name == name && code >= row.low && code <= row.high) return row.text;
    return "";
}

}  // namespace toolkit::status_code
