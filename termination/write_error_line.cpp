/*
 * Sends the line and its newline to standard error with plain write(), resuming after short or
 * interrupted writes and returning quietly on other failures.
 */
#include <unistd.h>

#include <cerrno>
#include <string>

#include "termination/xit.h"

namespace toolkit {

void write_error_line(std::string_view line) {
    std::string text(line);
    text.push_back('\n');
    std::string_view rest = text;
    while (!rest.empty()) {
        ssize_t n = ::write(STDERR_FILENO, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace toolkit
