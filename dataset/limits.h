// The limits of dataset records that more than one reader holds to.
#pragma once

#include <cstdint>

#include "io/field_capacity.h"

namespace toolkit {

// The largest packing density (its magnitude) a label may carry: lblchk
// ends the run on a label beyond it, so a reader that must not end the run
// tests the label against it first.
inline constexpr std::int64_t max_density = 32;

// The most values, and data words, of a record that the companions decode:
// 2^24, a 4096 x 4096 grid, the largest field capacity a process may take.
inline constexpr std::int64_t max_record_values = io::most_field_points;
static_assert(max_record_values == std::int64_t{1} << 24);

// Whether lblchk gives a length for this density without ending the run.
inline bool density_is_legal(std::int64_t npack) {
    return npack >= -max_density && npack <= max_density;
}

}  // namespace toolkit
