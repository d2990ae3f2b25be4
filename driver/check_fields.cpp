/*
 * Looks at both fields in one quick pass, and runs the slower check that counts and reports only
 * for a field the pass has flagged.
 */
#include "driver/plausible_ranges.h"
#include "driver/warn_once.h"

void check_fields(std::int64_t nt, std::int64_t level, std::span<const double> t,
                  std::span<const double> rlnsp) {
    // A field whose warning has been given is not looked at again.
    const bool temperatures = !warned(Implausible::temperature);
    const bool pressures = !warned(Implausible::surface_pressure);
    if (!temperatures && !pressures) return;
    // A field already warned of goes in as an empty span, which has no values to flag.
    const Flagged flagged =
        any_outside(temperatures ? t : std::span<const double>{}, temperature_range,
                    pressures ? rlnsp : std::span<const double>{}, log_surface_pressure_range());
    if (flagged.first) check_temperatures(nt, level, t);
    if (flagged.second) check_surface_pressures(nt, rlnsp);
}
