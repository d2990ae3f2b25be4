/*
 * Keeps one flag per kind of warning for the life of the process, so that a repeated warning is
 * dropped before any text is written.
 */
#include "driver/warn_once.h"

#include <array>
#include <string>

#include "io/forms.h"
#include "termination/xit.h"

using toolkit::write_error_line;

namespace {

// One flag per kind: set by its first warning, never cleared.
std::array<bool, 6> given{};

// The enumerator's value is the index, so a seventh kind needs a larger array.
bool& flag(Implausible kind) { return given[static_cast<std::size_t>(kind)]; }

}  // namespace

bool warned(Implausible kind) { return flag(kind); }

void warn_once(Implausible kind, std::string_view text) {
    if (flag(kind)) return;
    flag(kind) = true;
    write_error_line("*** WARNING *** KELMAR: " + std::string(text));
}

std::string exp_text(double v) {
    const std::string text = io::format_exp(v, 16, 3);
    return text.substr(text.find_first_not_of(' '));
}
