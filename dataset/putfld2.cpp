#include <algorithm>
#include <array>

#include "dataset/dataset.h"
#include "dataset/label.h"
#include "io/contract.h"

namespace toolkit {

// Writes the field g under the label in ibuf; the caller's 8 label words are
// given back whatever the packing made of them.
void putfld2(std::int64_t nf, std::span<double> g, std::span<std::int64_t> ibuf,
             std::int64_t maxpk) {
    KELMAR_EXPECTS(ibuf.size() >= label_word::count);
    std::array<std::int64_t, 8> jbuf;
    std::copy_n(ibuf.begin(), 8, jbuf.begin());
    recpk2(ibuf, maxpk, g);
    recput(nf, ibuf);
    std::copy(jbuf.begin(), jbuf.end(), ibuf.begin());
}

}  // namespace toolkit
