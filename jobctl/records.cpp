/*
 * Holds the single instance of each record that the unit connection shares, and restores them by
 * assigning freshly constructed ones.
 */
#include "jobctl/records.h"

namespace toolkit {

Jclpntu jclpntu;
Jclpntc jclpntc;
Jclpntp jclpntp;
Jclpnta jclpnta;
Jclpntd jclpntd;
Jclpntr jclpntr;

void reset_jclpnt_records() {
    jclpntu = Jclpntu{};
    jclpntc = Jclpntc{};
    jclpntp = Jclpntp{};
    jclpnta = Jclpnta{};
    jclpntd = Jclpntd{};
    jclpntr = Jclpntr{};
}

}  // namespace toolkit
