/*
 * Counts a step's temperatures outside the range, NaN included, and warns once with that count and
 * the first such value.
 */
#include <string>

#include "driver/plausible_ranges.h"
#include "driver/warn_once.h"

void check_temperatures(std::int64_t nt, std::int64_t level, std::span<const double> t) {
    if (warned(Implausible::temperature)) return;
    const Outside out = count_outside(t, temperature_range);
    // A count of 0 goes with a first index of -1, so this return must come before t is indexed.
    if (out.count == 0) return;
    warn_once(Implausible::temperature,
              "STEP " + std::to_string(nt) + ", LEVEL " + std::to_string(level) + ": " +
                  std::to_string(out.count) + " OF " + std::to_string(t.size()) +
                  " TEMPERATURES LIE OUTSIDE 150 TO 350 K; THE FIRST, AT POINT " +
                  std::to_string(out.first + 1) + ", IS " +
                  exp_text(t[static_cast<std::size_t>(out.first)]) + " K");
}
