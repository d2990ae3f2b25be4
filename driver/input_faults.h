// One line on standard error before the status line of a failure that
// comes from an input file: the unit's file and what was found in it (that
// it did not exist and was created empty, that it is empty, or which
// records it holds), so that a mistyped name or files given in the wrong
// order are seen at once. The report on unit 6 is not touched.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "io/unit.h"

// Code -6: unit 5 gave no card (a card file that did not exist or is
// empty, or a deck that had no cards left for this program).
void tell_no_card();

// Code -1: the level inventory of unit 1 found nlev levels (< 1 or > 100).
void tell_no_levels(std::int64_t nlev);

// Code -12: the system refused a read of unit 1 during its level
// inventory, as `refused` tells.
void tell_inventory_refused(const io::ReadFailure& refused);

// Code -99: unit 1 has nlev levels in its first step; nlvlup is too large.
void tell_level_offset(std::int64_t nlev, std::int64_t nlvlup);

// Code -8: nlvlup is negative; unit 1 has nlev levels in its first step,
// so NLVLUP may be 0 to nlev - 1.
void tell_negative_level_offset(std::int64_t nlev, std::int64_t nlvlup);

// Code 0 with no field saved: unit 1 has no GRID record of TEMP at the
// chosen level; what it holds instead. The status stays 0.
void tell_no_fields_saved(std::int64_t level);

// Codes -2 and -4: no GRID record of `name` (for step nstep; -1 any step)
// further on in unit u.
void tell_missing_record(std::int64_t u, std::string_view name, std::int64_t nstep);

// Codes -3, -5 and -10: the record just read from unit u, labelled in
// ibuf, has another number of points than the temperature file's npts.
void tell_size_differs(std::int64_t u, std::span<const std::int64_t> ibuf, std::int64_t npts);
