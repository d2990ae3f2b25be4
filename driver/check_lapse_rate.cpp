/*
 * Warns of a lapse rate outside the inclusive bounds; a NaN fails both comparisons and warns too.
 */
#include "driver/plausibility.h"
#include "driver/warn_once.h"

void check_lapse_rate(double gam) {
    if (gam >= least_lapse_rate && gam <= most_lapse_rate) return;
    warn_once(Implausible::lapse_rate,
              "THE LAPSE RATE GAM = " + exp_text(gam) + " K/M LIES OUTSIDE -0.01 TO 0.02 K/M");
}
