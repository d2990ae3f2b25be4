// The table-driven exponential 4 points at a time, for processors with
// AVX2: the build compiles this file alone with -mavx2, and
// driver/exponential.cpp calls it only where the processor has them. No
// contraction (-ffp-contract=off), so the lanes round as the narrower do.
// The table is read one lane at a time: on the machine measured the gather
// instructions were slower.
#include "driver/exponential_lanes.h"

#if defined(__AVX2__)
void exponential_lanes::fast_chunk_avx2(const double* x, double* result, std::uint64_t* unsure,
                                        std::size_t n) {
    fast_chunk<4, LaneTable<4>>(x, result, unsure, n);
}
#endif
