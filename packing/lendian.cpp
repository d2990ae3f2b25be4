#include <cstring>

#include "packing/packing.h"

namespace toolkit {

// Little-endian exactly when the third byte in memory of the integer whose
// bytes are 1, 2, 3, 4 (most significant first) holds 2.
bool lendian() {
    const std::uint32_t probe = 16909060;
    unsigned char bytes[4];
    std::memcpy(bytes, &probe, 4);
    return bytes[2] == 2;
}

}  // namespace toolkit
