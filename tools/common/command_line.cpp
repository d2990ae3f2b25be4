#include <charconv>

#include "tools/common/command_line.h"

namespace companion {

bool split_arguments(std::span<const std::string_view> args,
                     const std::function<bool(std::string_view)>& option,
                     std::array<std::string, 2>& files, std::size_t& named, std::string& why) {
    named = 0;
    bool options_end = false;
    for (std::string_view arg : args) {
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

bool whole_number(std::string_view text, std::int64_t& value) {
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc{} && p == end && !text.empty();
}

bool take_value(std::string_view arg, std::string_view key, std::string_view& value) {
    if (arg.size() <= key.size() || arg.substr(0, key.size()) != key || arg[key.size()] != '=')
        return false;
    value = arg.substr(key.size() + 1);
    return true;
}

bool options_and_two_files(std::span<const std::string_view> args,
                           const std::function<bool(std::string_view)>& option, bool& help,
                           std::string_view what, std::string& input, std::string& output,
                           std::string& why) {
    why.clear();
    std::array<std::string, 2> files;
    std::size_t named = 0;
    if (!split_arguments(args, option, files, named, why)) return false;
    if (help) return true;
    if (named != 2) {
        why = std::string(what) + " are needed";
        return false;
    }
    input = files[0];
    output = files[1];
    return true;
}

}  // namespace companion
