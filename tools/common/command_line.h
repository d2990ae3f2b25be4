// The command line of a companion program: options, then two file names.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace companion {

// Hands every argument that begins with "-" (up to a "--") to `option`,
// which returns false with `why` set on a bad one, and collects the others
// as file names: at most two, counted in `named`.
bool split_arguments(std::span<const std::string_view> args,
                     const std::function<bool(std::string_view)>& option,
                     std::array<std::string, 2>& files, std::size_t& named, std::string& why);

}  // namespace companion
