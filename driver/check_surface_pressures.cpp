/*
 * Counts the surface pressures out of range and reports the first; the test is made on the
 * logarithms, and only the reported value is turned back into Pa.
 */
#include <string>

#include "driver/exponential.h"
#include "driver/plausible_ranges.h"
#include "driver/warn_once.h"

void check_surface_pressures(std::int64_t nt, std::span<const double> rlnsp) {
    if (warned(Implausible::surface_pressure)) return;
    const Outside out = count_outside(rlnsp, log_surface_pressure_range());
    // With no value outside, out.first is -1 and must not reach the indexing below.
    if (out.count == 0) return;
    warn_once(Implausible::surface_pressure,
              "STEP " + std::to_string(nt) + ": " + std::to_string(out.count) + " OF " +
                  std::to_string(rlnsp.size()) +
                  " SURFACE PRESSURES EXP(LNSP) LIE OUTSIDE 30000 TO 120000 PA; THE FIRST, AT "
                  "POINT " +
                  std::to_string(out.first + 1) + ", IS " +
                  exp_text(exponential(rlnsp[static_cast<std::size_t>(out.first)])) + " PA");
}
