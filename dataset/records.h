// Process-wide records of the dataset routines.
#pragma once

#include <array>
#include <cstdint>

#include "io/unit.h"

namespace toolkit {

// Position in a label record of label word i (1 to 8), by machine type:
// 64-bit integer words (machine 1) or 32-bit halves (machine 2).
inline constexpr std::int64_t ibufpt[8][2] = {{1, 1},  {2, 4},  {3, 5},  {4, 8},
                                              {5, 10}, {6, 12}, {7, 14}, {8, 16}};
inline constexpr auto& jbufpt = ibufpt;

// The label record as recput last built it: room for the label as sixteen
// 32-bit halves on hosts with 32-bit integer words.
extern std::array<std::int64_t, 16> recput_jbuf;

// The label record as fbuffin last read it, before its words are taken
// into the caller's buffer.
extern std::array<std::int64_t, 16> fbuffin_jbuf;

// filev's copy of the first label of its list.
extern std::array<std::int64_t, 8> filev_kbuf;

// A read the system refused that ended filev's latest inventory (fault
// system_error, with where and why), or no fault. The list then holds only
// the levels before it, which are not the file's.
extern io::ReadFailure filev_refused_read;

// Once-per-process message flags of recpk2 (-1 once printed).
struct Recpk2Flags {
    std::int64_t ipkgt4 = 0;
    std::int64_t ipk3wr = 0;
};
extern Recpk2Flags recpk2_flags;

// Gives the label scratch buffers and the message flags their values at
// program start.
void reset_dataset_records();

}  // namespace toolkit
