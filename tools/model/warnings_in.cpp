#include <string_view>

#include "tools/model/run.h"

namespace model {
namespace {

// kelmar's "*** WARNING ***" (after any blanks), or a program's "NAME: warning: ".
bool warning_line(std::string_view line) {
    std::string_view start = line;
    while (!start.empty() && (start.front() == ' ' || start.front() == '\t'))
        start.remove_prefix(1);
    if (start.starts_with("*** WARNING ***")) return true;
    const std::size_t colon = line.find(": warning: ");
    return colon != std::string_view::npos && colon > 0 &&
           line.substr(0, colon).find(' ') == std::string_view::npos;
}

}  // namespace

Warnings warnings_in(std::string_view text) {
    Warnings found;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        if (!warning_line(line)) continue;
        if (found.count++ == 0) found.first = line;
    }
    return found;
}

}  // namespace model
