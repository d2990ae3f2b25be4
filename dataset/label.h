// The eight words that head every entry by name (packing/label_word.h) and
// one way of filling them.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "io/contract.h"
#include "packing/label_word.h"
#include "packing/packing.h"

namespace toolkit {

// Fills the eight label words of ibuf; kind and name are 4-character texts.
inline void set_label(std::span<std::int64_t> ibuf, std::string_view kind, std::int64_t nstep,
                      std::string_view name, std::int64_t level, std::int64_t dim1,
                      std::int64_t dim2, std::int64_t aux, std::int64_t npack) {
    KELMAR_EXPECTS(ibuf.size() >= label_word::count);
    ibuf[label_word::kind] = nc4to8(kind);
    ibuf[label_word::nstep] = nstep;
    ibuf[label_word::name] = nc4to8(name);
    ibuf[label_word::level] = level;
    ibuf[label_word::dim1] = dim1;
    ibuf[label_word::dim2] = dim2;
    ibuf[label_word::aux] = aux;
    ibuf[label_word::npack] = npack;
}

}  // namespace toolkit
