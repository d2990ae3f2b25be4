// The command line of a companion program: options, then file names.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace companion {

// Hands every argument that begins with "-" (up to a "--") to `option`,
// which returns false with `why` set on a bad one, and collects the others
// as file names: at most two, counted in `named`.
bool split_arguments(std::span<const std::string_view> args,
                     const std::function<bool(std::string_view)>& option,
                     std::array<std::string, 2>& files, std::size_t& named, std::string& why);
// The same for a program that takes any number of names: all are collected
// (false only when `option` refuses one, its reason in its own `why`).
bool split_arguments(std::span<const std::string_view> args,
                     const std::function<bool(std::string_view)>& option,
                     std::vector<std::string>& names, std::string& why);

// The whole of `text` as a decimal integer.
bool whole_number(std::string_view text, std::int64_t& value);

// True when `arg` is "KEY=VALUE" for this key; `value` is then VALUE.
bool take_value(std::string_view arg, std::string_view key, std::string_view& value);

// The command line of a companion: options through `option`, then exactly
// two file names (none needed with --help, `help` true). `what` names the
// two files for the message when they are not there.
bool options_and_two_files(std::span<const std::string_view> args,
                           const std::function<bool(std::string_view)>& option, bool& help,
                           std::string_view what, std::string& input, std::string& output,
                           std::string& why);

}  // namespace companion
