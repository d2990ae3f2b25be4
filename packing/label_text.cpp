/*
 * Returns a word's first four bytes, in memory order, as characters.
 */
#include <cstring>
#include <string>

#include "packing/packing.h"

namespace toolkit {

std::string label_text(std::int64_t word) {
    char bytes[8];
    std::memcpy(bytes, &word, 8);
    return std::string(bytes, 4);
}

}  // namespace toolkit
