// The two questions every companion answers before it reads its command
// line: `--help` (or `-h`) and `--version`, taken only as the first argument.
#pragma once

#include <string>
#include <string_view>

namespace companion {

// When argv[1] is exactly "--help" or "-h", writes `usage` on standard
// output; when it is exactly "--version", writes "<program> <version>".
// Then ends the process: status 0, or 1 when standard output could not be
// written. Any other first argument returns at once, having touched nothing.
void answer_help_or_version(int argc, const char* const* argv, std::string_view program,
                            std::string_view usage);

// A command line the program does not understand: the short reason, the
// usage line (the first line of `usage`) once, and where the rest is, on
// standard error; then the process ends with status 2.
[[noreturn]] void refuse_command_line(std::string_view program, std::string_view why,
                                      std::string_view usage);

// "1 GRID record", "2 GRID records".
std::string counted(long long n, std::string_view one, std::string_view many);

}  // namespace companion
