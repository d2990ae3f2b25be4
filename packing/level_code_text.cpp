/*
 * Splits the code by truncating division and prints both parts: -2035 gives K 2, M 35 and "
 * 35.E-04".
 */
#include "packing/level_code_text.h"

#include <cstdio>

namespace toolkit {

std::string level_code_text(std::int64_t code) {
    const std::int64_t iaaa = code / 1000;  // -K, truncated toward zero
    const std::int64_t m = iaaa * 1000 - code;
    char text[48];
    // The zero-padded width 3 counts the minus sign.
    std::snprintf(text, sizeof text, "%3lld.E%03lld", static_cast<long long>(m),
                  static_cast<long long>(iaaa - 2));
    return text;
}

}  // namespace toolkit
