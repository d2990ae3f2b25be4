// Process-wide records of the unit connection (all zero or false at start).
#pragma once

#include <array>
#include <cstdint>
#include <string>

// Units in use: iua lists the active units, iust tells each unit's
// connection (-1 text, +1 dataset, 0 unused). Indexed from 1 (entry 0 unused).
struct Jclpntu {
    std::array<std::int64_t, 101> iua{};
    std::array<std::int64_t, 101> iust{};
};
extern Jclpntu jclpntu;

// For every requested unit: its position in the request list plus 2.
struct Jclpntc {
    std::array<std::int64_t, 101> fd{};
};
extern Jclpntc jclpntc;

// The append switch: file arguments other than units 5 and 6 opened at
// their end.
struct Jclpntp {
    bool appndmd = false;
};
extern Jclpntp jclpntp;

// The stored arguments, 128 characters each (entry 0 unused).
struct Jclpnta {
    std::array<std::string, 91> arg{};
};
extern Jclpnta jclpnta;

// The directory switch and the directory's name.
struct Jclpntd {
    bool ldir = false;
    std::int64_t lendir = 0;
    std::string dirnam = std::string(128, ' ');
};
extern Jclpntd jclpntd;

// True while unit 6 is the process's standard output.
struct Jclpntr {
    bool stdout_unit = true;
};
extern Jclpntr jclpntr;
