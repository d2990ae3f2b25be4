#include <cstring>

#include "packing/packing.h"

namespace toolkit {

// Copies the storage of a 64-bit real through one integer word and back: the
// copy is whole only when the integer word is as wide as the real.
std::int64_t me32o64(std::int64_t /*idummy*/) {
    const double root2 = 1.4142135623730951;
    std::int64_t word = 0;
    std::memcpy(&word, &root2, sizeof word < sizeof root2 ? sizeof word : sizeof root2);
    double copy = 0.0;
    std::memcpy(&copy, &word, sizeof word < sizeof copy ? sizeof word : sizeof copy);
    return copy == root2 ? 1 : 2;
}

}  // namespace toolkit
