#include "dataset/dataset.h"
#include "dataset/label.h"
#include "io/contract.h"

namespace toolkit {

// Finds the record asked for and gives its values in g; g is untouched when
// nothing is found.
void getfld2(std::int64_t nf, std::span<double> g, std::int64_t kind, std::int64_t nstep,
             std::int64_t name, std::int64_t level, std::span<std::int64_t> ibuf,
             std::int64_t maxpk, bool& ok) {
    KELMAR_EXPECTS(ibuf.size() >= label_word::count);
    recget(nf, kind, nstep, name, level, ibuf, maxpk, ok);
    if (ok) recup2(g, ibuf);
}

}  // namespace toolkit
