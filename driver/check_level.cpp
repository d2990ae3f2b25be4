/*
 * Warns once of a level whose sigma is 0.5 or less, above 1, or NaN; exactly 1 passes.
 */
#include <string>

#include "driver/plausibility.h"
#include "driver/warn_once.h"

void check_level(std::int64_t level, double sigma) {
    if (sigma > least_sigma && sigma <= most_sigma) return;
    warn_once(Implausible::level, "THE CHOSEN LEVEL " + std::to_string(level) + " HAS SIGMA " +
                                      exp_text(sigma) + ", OUTSIDE (0.5, 1]");
}
