/*
 * Tests a line for the two forms of warning in turn.
 */
#include "tools/common/warning_line.h"

namespace companion {

bool warning_line(std::string_view line) {
    std::string_view start = line;
    while (!start.empty() && (start.front() == ' ' || start.front() == '\t'))
        start.remove_prefix(1);
    if (start.starts_with("*** WARNING ***")) return true;
    // Searches the line with its leading blanks, so a space before NAME rules this form out.
    const std::size_t colon = line.find(": warning: ");
    return colon != std::string_view::npos && colon > 0 &&
           line.substr(0, colon).find(' ') == std::string_view::npos;
}

}  // namespace companion
