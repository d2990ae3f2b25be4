/*
 * Makes a lower-case NetCDF name from a record's name without its outer blanks; different names
 * can come out alike, which name_variables resolves.
 */
#include <cctype>

#include "packing/packing.h"
#include "tools/ds2nc/layout.h"

using toolkit::nc4to8;

namespace ds2nc {

std::string variable_name(std::int64_t name_word) {
    if (name_word == nc4to8("PMSL")) return "psl";
    const std::string text = companion::word_text(name_word);
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "unnamed";
    const std::size_t last = text.find_last_not_of(' ');
    std::string name;
    // A leading digit gets a letter in front: 2T becomes v2t.
    if (std::isdigit(static_cast<unsigned char>(text[first]))) name.push_back('v');
    for (std::size_t i = first; i <= last; ++i) {
        // The character functions are undefined for negative char values.
        const auto u = static_cast<unsigned char>(text[i]);
        name += std::isalnum(u) ? static_cast<char>(std::tolower(u)) : '_';
    }
    return name;
}

}  // namespace ds2nc
