/*
 * Sorts arguments into options, which go to a callback as they are met, and file names, which are
 * kept in order. options_and_two_files relies on the two-name split_arguments, which in turn
 * relies on the one without a limit. A refused option stops the scan at once, so later arguments
 * are never looked at.
 */
#include <charconv>

#include "tools/common/command_line.h"

namespace companion {

bool split_arguments(std::span<const std::string_view> args,
                     const std::function<bool(std::string_view)>& option,
                     std::vector<std::string>& names, std::string&) {
    names.clear();
    bool options_end = false;
    for (std::string_view arg : args) {
        if (!options_end && arg == "--") {
            // Only the first "--" is dropped; after it even "-x" or a second "--" is a name. A
            // lone "-" is a name anywhere.
            options_end = true;
        } else if (!options_end && arg.size() > 1 && arg[0] == '-') {
            if (!option(arg)) return false;
        } else {
            names.emplace_back(arg);
        }
    }
    return true;
}

bool split_arguments(std::span<const std::string_view> args,
                     const std::function<bool(std::string_view)>& option,
                     std::array<std::string, 2>& files, std::size_t& named, std::string& why) {
    std::vector<std::string> names;
    named = 0;
    if (!split_arguments(args, option, names, why)) return false;
    if (names.size() > files.size()) {
        why = "too many file names: " + names[files.size()];
        return false;
    }
    for (const std::string& name : names) files[named++] = name;
    return true;
}

bool whole_number(std::string_view text, std::int64_t& value) {
    // from_chars takes no leading blank or "+", and reports overflow through ec. For "12x" it
    // stops at the x, so the answer is false although value is already 12.
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc{} && p == end && !text.empty();
}

bool take_value(std::string_view arg, std::string_view key, std::string_view& value) {
    // The "=" must follow the key directly: key "--jobs" refuses "--jobsize=4", while "--jobs=" is
    // accepted with an empty value.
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
    // help is a reference that option may set during the scan, so it is read only afterwards;
    // input and output are then left untouched.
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
