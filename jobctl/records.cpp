#include "jobctl/records.h"

Jclpntu jclpntu;
Jclpntc jclpntc;
Jclpntp jclpntp;
Jclpnta jclpnta;
Jclpntd jclpntd;
Jclpntr jclpntr;
