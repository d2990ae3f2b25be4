// Process-wide records of the packing and number-encoding routines.
#pragma once

#include <cstdint>

namespace toolkit {

// The machine descriptor. `machine`: 1 when the integer word is 64 bits
// wide, 2 when it is 32 bits. `intsize`: 1 when a real fills one integer
// word, 2 when it spans two. Zero until jclpnt or the first nc4to8 sets it;
// (1, 1) on this host.
struct Machtyp {
    std::int64_t machine = 0;
    std::int64_t intsize = 0;
};
extern Machtyp machtyp;

// The machine descriptor as every routine reads it: set up from the two
// probes when nothing has set it yet, so that a routine called before
// jclpnt and nc4to8 sees the host as it is.
void set_machine_descriptor();
inline const Machtyp& machine_descriptor() {
    if (machtyp.machine == 0) set_machine_descriptor();
    return machtyp;
}

// The byte and word order in which nc4to8 assembles a label word, fixed by
// its first call (iflag = -99 once set).
struct Nc4to8State {
    std::int64_t iordr[4] = {0, 0, 0, 0};
    std::int64_t kstrt = 0, kfnsh = 0, kincr = 0;
    std::int64_t iflag = 0;
};
extern Nc4to8State nc4to8_state;

// Gives the descriptor and nc4to8's state their values at program start.
void reset_packing_records();

}  // namespace toolkit
