/*
 * Shows a label word as its first four bytes when they are printable ASCII and the last four are
 * blanks, else as 0x and 16 hex digits of its bytes in memory order.
 */
#include <cstring>

#include "tools/common/dataset_entries.h"

namespace companion {

std::string word_text(std::int64_t word) {
    unsigned char bytes[8];
    std::memcpy(bytes, &word, 8);
    bool plain = true;
    for (int i = 0; i < 4; ++i) plain = plain && bytes[i] >= 0x20 && bytes[i] < 0x7F;
    for (int i = 4; i < 8; ++i) plain = plain && bytes[i] == ' ';
    if (plain) return std::string(reinterpret_cast<const char*>(bytes), 4);
    static constexpr char hex[] = "0123456789abcdef";
    std::string text = "0x";
    for (unsigned char b : bytes) {
        text += hex[b >> 4];
        text += hex[b & 0xF];
    }
    return text;
}

}  // namespace companion
