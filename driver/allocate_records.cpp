#include <cstdlib>

#include "driver/records.h"
#include "io/contract.h"

Icom icom;
Blanck blanck;

namespace {

// Zero-filled storage from calloc: the system hands out large blocks as
// fresh pages, taken only where a run writes, so that a run with a large
// capacity on a small grid uses the memory of the small grid.
template <typename T>
bool zeroed(std::size_t n, std::span<T>& out) {
    void* p = std::calloc(n, sizeof(T));
    if (p == nullptr) return false;
    out = {static_cast<T*>(p), n};
    return true;
}

}  // namespace

bool allocate_records(std::int64_t capacity) {
    KELMAR_EXPECTS(capacity >= 1);
    if (icom.maxpk == capacity) return true;
    KELMAR_EXPECTS(icom.maxpk == 0);
    const auto n = static_cast<std::size_t>(capacity);
    if (!zeroed(8 + n, icom.ibuf) || !zeroed(n, blanck.pmsl) || !zeroed(n, blanck.rlnsp) ||
        !zeroed(n, blanck.phis) || !zeroed(n, blanck.column_share))
        return false;
    icom.maxpk = capacity;
    return true;
}
