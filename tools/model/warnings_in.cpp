/*
 * Counts the lines of a text that companion::warning_line accepts and keeps the first, its
 * trailing blanks removed.
 */
#include <string_view>

#include "tools/common/warning_line.h"
#include "tools/model/run.h"

namespace model {

Warnings warnings_in(std::string_view text) {
    Warnings found;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a newline leaves end at npos: the whole rest is dropped and the loop
        // ends.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        if (!companion::warning_line(line)) continue;
        if (found.count++ == 0) found.first = line;
    }
    return found;
}

}  // namespace model
