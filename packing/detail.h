// Helpers shared by the packing routines: the abnormal end after an error
// line, the block walk that gives the per-value loops a fixed trip count,
// and the stride of integer arrays on hosts with 32-bit words.
#pragma once

#include <cstdint>
#include <string_view>
#include <type_traits>

#include "io/unit.h"
#include "packing/records.h"
#include "termination/xit.h"

namespace toolkit {

namespace packing_detail {

// The bit-field routines and the IEEE routines end abnormally right after
// their one error line on the report: no status line.
[[noreturn]] inline void end_with_line(std::string_view line) {
    io::write_line(6, line);
    abnormal_end();
}

// Walks 0 .. n-1 in blocks: body(first, count) with count a compile-time
// constant for every whole block (so the loop inside has a fixed trip
// count and is vectorised) and a plain integer for the remainder.
template <std::int64_t Block, class Body>
void in_blocks(std::int64_t n, Body&& body) {
    std::int64_t first = 0;
    for (; n - first >= Block; first += Block)
        body(first, std::integral_constant<std::int64_t, Block>{});
    if (first < n) body(first, n - first);
}

// Elements per integer of an integer array: 2 on hosts with 32-bit words
// and 64-bit reals, where each integer sits in the second element of its
// pair; 1 otherwise.
inline std::int64_t integer_stride() {
    return machine_descriptor().machine == 2 && machine_descriptor().intsize == 2 ? 2 : 1;
}

// ceil(n / d) for n >= 0, d > 0, without overflow.
inline std::int64_t ceil_div(std::int64_t n, std::int64_t d) { return n / d + (n % d != 0); }

}  // namespace packing_detail

}  // namespace toolkit
