// Process-wide records of the dataset routines.
#pragma once

#include <cstdint>

// Position in a label record of label word i (1 to 8), by machine type:
// 64-bit integer words (machine 1) or 32-bit halves (machine 2).
inline constexpr std::int64_t ibufpt[8][2] = {{1, 1}, {2, 4}, {3, 5}, {4, 8},
                                              {5, 10}, {6, 12}, {7, 14}, {8, 16}};
inline constexpr auto& jbufpt = ibufpt;

// Once-per-process message flags of recpk2 (-1 once printed).
struct Recpk2Flags {
    std::int64_t ipkgt4 = 0;
    std::int64_t ipk3wr = 0;
};
extern Recpk2Flags recpk2_flags;
