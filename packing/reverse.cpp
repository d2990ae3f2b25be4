#include <unistd.h>

#include "packing/packing.h"
#include "termination/xit.h"

namespace toolkit {

// Reverses the bytes of a word: all eight, or the four low-order bytes,
// which then make up the whole value.
void reverse(std::int64_t& ix, std::int64_t nbytes) {
    auto v = static_cast<std::uint64_t>(ix);
    if (nbytes == 8) {
        ix = static_cast<std::int64_t>(__builtin_bswap64(v));
    } else if (nbytes == 4) {
        ix = static_cast<std::int64_t>(__builtin_bswap32(static_cast<std::uint32_t>(v)));
    } else {
        static const char message[] = "REVERSE CALLED WITH INVALID NBYTES\n";
        ssize_t ignored = ::write(STDERR_FILENO, message, sizeof message - 1);
        (void)ignored;
        abnormal_end();
    }
}

}  // namespace toolkit
