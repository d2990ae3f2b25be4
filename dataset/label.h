// The eight words that head every entry, by their place in a record buffer
// (word 1 of the record is index 0), and one way of filling them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "packing/packing.h"

namespace label_word {
enum : std::size_t {
    kind = 0,   // "GRID", "SPEC", "FOUR", "LABL", "CHAR", ... as a label word
    nstep = 1,  // time step
    name = 2,   // variable name as a label word
    level = 3,  // level code
    dim1 = 4,   // first dimension (points along a row)
    dim2 = 5,   // second dimension (rows)
    aux = 6,    // kind-dependent extra word
    npack = 7,  // packing density
    count = 8,  // words in a label; data words follow from here
};
}  // namespace label_word

// Fills the eight label words of ibuf; kind and name are 4-character texts.
inline void set_label(std::span<std::int64_t> ibuf, std::string_view kind, std::int64_t nstep,
                      std::string_view name, std::int64_t level, std::int64_t dim1,
                      std::int64_t dim2, std::int64_t aux, std::int64_t npack) {
    ibuf[label_word::kind] = nc4to8(kind);
    ibuf[label_word::nstep] = nstep;
    ibuf[label_word::name] = nc4to8(name);
    ibuf[label_word::level] = level;
    ibuf[label_word::dim1] = dim1;
    ibuf[label_word::dim2] = dim2;
    ibuf[label_word::aux] = aux;
    ibuf[label_word::npack] = npack;
}
