/*
 * Keeps a copy of the process's arguments, set by one call and read by position; the view of an
 * argument stays valid only until the arguments are set again.
 */
#include <string>
#include <vector>

#include "jobctl/jobctl.h"

namespace toolkit {

namespace {
std::vector<std::string>& arguments() {
    static std::vector<std::string> args;
    return args;
}
}  // namespace

void set_command_line(int argc, const char* const* argv) {
    arguments().assign(argv, argv + (argc > 0 ? argc : 0));
}

std::int64_t command_argument_count() {
    // With nothing stored, not even a program name, the count is 0 and not -1.
    return arguments().empty() ? 0 : static_cast<std::int64_t>(arguments().size()) - 1;
}

std::string_view command_argument(std::int64_t i) {
    if (i < 0 || i >= static_cast<std::int64_t>(arguments().size())) return {};
    return arguments()[static_cast<std::size_t>(i)];
}

}  // namespace toolkit
