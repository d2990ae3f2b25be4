/*
 * Sorts arguments from left to right into options, handed to the callback, and at most two file
 * names, counted in `named`.
 */
#include "tools/common/command_line.h"

namespace companion {

bool split_arguments(std::span<const std::string_view> args,
                     const std::function<bool(std::string_view)>& option,
                     std::array<std::string, 2>& files, std::size_t& named, std::string& why) {
    named = 0;
    bool options_end = false;
    for (std::string_view arg : args) {
        // Only the first "--" is dropped; after it even "-x" is a file name, as a lone "-" is
        // anywhere.
        if (!options_end && arg == "--") {
            options_end = true;
        } else if (!options_end && arg.size() > 1 && arg[0] == '-') {
            if (!option(arg)) return false;
        } else if (named < files.size()) {
            files[named++] = arg;
        } else {
            why = "too many file names: " + std::string(arg);
            return false;
        }
    }
    return true;
}

}  // namespace companion
