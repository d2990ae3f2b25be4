#include "driver/warn_once.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>

#include "io/forms.h"

namespace {

// One flag per kind: set by its first warning, never cleared.
std::array<bool, 5> given{};

bool& flag(Implausible kind) { return given[static_cast<std::size_t>(kind)]; }

// The whole line in as few writes as the stream takes; a standard error
// that cannot be written loses the warning, not the run.
void write_line(const std::string& line) {
    std::string_view rest = line;
    while (!rest.empty()) {
        const ssize_t n = ::write(STDERR_FILENO, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace

bool warned(Implausible kind) { return flag(kind); }

void warn_once(Implausible kind, std::string_view text) {
    if (flag(kind)) return;
    flag(kind) = true;
    write_line("*** WARNING *** KELMAR: " + std::string(text) + "\n");
}

std::string exp_text(double v) {
    const std::string text = io::format_exp(v, 16, 3);
    return text.substr(text.find_first_not_of(' '));
}
