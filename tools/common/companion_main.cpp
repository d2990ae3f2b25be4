/*
 * Takes a program from its arguments to its exit status: questions first, then the command line,
 * then the work, through the callbacks of Companion.
 */
#include "tools/common/companion_main.h"

#include <cstdio>
#include <vector>

#include "tools/common/help_or_version.h"

namespace companion {
namespace {

// Writes the text on standard output; false when it cannot all be written.
bool answer(std::string_view text) {
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    // The flush stands first so that it happens even after a short fwrite.
    return std::fflush(stdout) == 0 && written;
}

}  // namespace

int companion_main(int argc, const char* const* argv, const Companion& c) {
    answer_help_or_version(argc, argv, c.program, c.usage);
    // With argc 0 there is no program name to skip, and the range stays empty.
    const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    Questions asked;
    std::string why;
    if (!c.read_command_line(args, asked, why)) refuse_command_line(c.program, why, c.usage);
    if (asked.help) return answer(c.usage) ? 0 : 1;
    if (asked.version) return answer(std::string(c.program) + " " + KELMAR_VERSION + "\n") ? 0 : 1;
    const int status = c.run();
    if (std::fflush(stdout) != 0) return fail(c.program, "cannot write the standard output");
    return status;
}

int fail(std::string_view program, std::string_view message) {
    const std::string line = std::string(program) + ": " + std::string(message) + "\n";
    // Earlier output goes out first, so the message follows it where both streams share a
    // terminal.
    std::fflush(stdout);
    std::fwrite(line.data(), 1, line.size(), stderr);
    return 1;
}

}  // namespace companion
