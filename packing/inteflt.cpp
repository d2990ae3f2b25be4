#include <cstring>

#include "packing/packing.h"

namespace toolkit {

// As me32o64, with the host's real type: 2 when a real spans two integer
// words.
std::int64_t inteflt(std::int64_t /*idummy*/) {
    using Real = double;
    const Real root2 = static_cast<Real>(1.4142135623730951);
    std::int64_t word = 0;
    std::memcpy(&word, &root2, sizeof word < sizeof root2 ? sizeof word : sizeof root2);
    Real copy = 0;
    std::memcpy(&copy, &word, sizeof word < sizeof copy ? sizeof word : sizeof copy);
    return copy == root2 ? 1 : 2;
}

}  // namespace toolkit
