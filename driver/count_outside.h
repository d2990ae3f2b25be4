// The scans of a field behind the plausibility checks.
#pragma once

#include <cstdint>
#include <span>

// A range of plausible values, bounds included, both positive.
struct Range {
    double lo, hi;
};

struct Outside {
    std::int64_t count = 0;   // values outside the range (not a number included)
    std::int64_t first = -1;  // index (from 0) of the first of them, -1 for none
};

// The values of `v` that do not lie within the range.
Outside count_outside(std::span<const double> v, Range range);

// Whether each of two fields has a value outside its range: the quick look
// of every step, one pass over both fields, that count_outside follows only
// for a field that has such values.
struct Flagged {
    bool first = false, second = false;
};
Flagged any_outside(std::span<const double> a, Range ra, std::span<const double> b, Range rb);

// The quick look of one field.
bool any_outside(std::span<const double> v, Range range);
