// The two questions every companion answers before it reads its command
// line: `--help` (or `-h`) and `--version`, taken only as the first argument.
#pragma once

#include <string_view>

namespace companion {

// When argv[1] is exactly "--help" or "-h", writes `usage` on standard
// output; when it is exactly "--version", writes "<program> <version>".
// Then ends the process: status 0, or 1 when standard output could not be
// written. Any other first argument returns at once, having touched nothing.
void answer_help_or_version(int argc, const char* const* argv, std::string_view program,
                            std::string_view usage);

}  // namespace companion
