// The table-driven exponential 8 points at a time, for processors with
// AVX-512 (F and DQ): the build compiles this file alone with -mavx512f -mavx512dq, and
// driver/exponential.cpp calls it only where the processor has them. No
// contraction (-ffp-contract=off), so the lanes round as the narrower do.
// The table is read one lane at a time: on the machine measured the gather
// instructions were slower.
#include "driver/exponential_lanes.h"

#if defined(__AVX512F__) && defined(__AVX512DQ__)
void exponential_lanes::fast_chunk_avx512(const double* x, double* result, std::uint64_t* unsure,
                                          std::size_t n) {
    fast_chunk<8, LaneTable<8>>(x, result, unsure, n);
}
#endif
