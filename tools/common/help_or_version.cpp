/*
 * Ends the process early, either with the help or version text or with a refusal, and words counts
 * for messages. Both endings go through std::exit, so local objects of the callers are not
 * destroyed.
 */
#include "tools/common/help_or_version.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace companion {

void answer_help_or_version(int argc, const char* const* argv, std::string_view program,
                            std::string_view usage) {
    if (argc < 2 || argv[1] == nullptr) return;
    const std::string_view first = argv[1];
    std::string text;
    if (first == "--help" || first == "-h") {
        text = usage;
        if (!text.empty() && text.back() != '\n') text.push_back('\n');
    } else if (first == "--version") {
        text = std::string(program) + " " + KELMAR_VERSION + "\n";
    } else {
        return;
    }
    // fwrite may only fill the buffer, so a full disk can show up as late as the flush; status 0
    // needs both to succeed.
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    std::exit(std::fflush(stdout) == 0 && written ? 0 : 1);
}

void refuse_command_line(std::string_view program, std::string_view why, std::string_view usage) {
    // Without a line break in usage, find gives npos and the whole text is taken.
    const std::string text = std::string(program) + ": " + std::string(why) + "\n" +
                             std::string(usage.substr(0, usage.find('\n'))) + "\n" +
                             std::string(program) + " --help tells more\n";
    // Output already buffered goes out before the complaint, which keeps the order where both
    // streams share a terminal.
    std::fflush(stdout);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::exit(2);
}

std::string counted(long long n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

}  // namespace companion
