// Process-wide records of the unit connection (all zero or false at start,
// the character fields blank).
#pragma once

#include <array>
#include <cstdint>

namespace toolkit {

// A stored argument or directory name: 128 characters, blank-padded.
using Text128 = std::array<char, 128>;

// 128 blanks.
inline constexpr Text128 blank_text128 = [] {
    Text128 t{};
    t.fill(' ');
    return t;
}();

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

// The command-line arguments as stored, 128 characters each, an argument
// that connected unit 5 or 6 by its position carrying "input=" or "output="
// in front (entry 0 unused).
struct Jclpnta {
    std::array<Text128, 91> arg = [] {
        std::array<Text128, 91> a{};
        a.fill(blank_text128);
        return a;
    }();
};
extern Jclpnta jclpnta;

// The directory switch (the first argument names an output directory) and
// the directory's name with its significant length.
struct Jclpntd {
    bool ldir = false;
    std::int64_t lendir = 0;
    Text128 dirnam = blank_text128;
};
extern Jclpntd jclpntd;

// True while unit 6 is the process's standard output (`stdout` is a macro
// of the C library, hence the longer name).
struct Jclpntr {
    bool stdout_unit = true;
};
extern Jclpntr jclpntr;

// Gives every record above its value at program start. For a harness that
// runs several programs of the toolkit, one after another, in one process.
void reset_jclpnt_records();

}  // namespace toolkit
