// The eight words that head every entry, by their place in a record buffer
// (word 1 of the record is index 0); the data words follow from `count`.
#pragma once

#include <cstddef>

namespace toolkit {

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

}  // namespace toolkit
