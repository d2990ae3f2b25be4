// Fixed-length character fields as the unit connection stores them: blank
// padded on the right, trailing blanks not part of the text.
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <string_view>

#include "jobctl/records.h"

namespace toolkit {

// `text` blank-padded or cut to 128 characters.
inline Text128 to_text128(std::string_view text) {
    Text128 t = blank_text128;
    std::copy_n(text.begin(), std::min(text.size(), t.size()), t.begin());
    return t;
}

// The length of `field` without its trailing blanks.
inline std::size_t significant_length(std::span<const char> field) {
    std::size_t n = field.size();
    while (n > 0 && field[n - 1] == ' ') --n;
    return n;
}

// The characters first + 1 ... of `field` without trailing blanks.
inline std::string_view significant_text(const Text128& field, std::size_t first = 0) {
    std::string_view all(field.data(), significant_length(field));
    return first < all.size() ? all.substr(first) : std::string_view();
}

inline bool begins_with(const Text128& field, std::string_view prefix) {
    return std::string_view(field.data(), field.size()).starts_with(prefix);
}

}  // namespace toolkit
