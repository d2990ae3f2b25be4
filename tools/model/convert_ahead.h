// The conversion of an input's records overlapping the writing of them.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>

namespace model {

// For i from 0 to count - 1, `read` fills record i (of `points` values) and
// `write` takes it. With `ahead`, a thread of its own (the only one that
// calls `read`) reads record i + 1 while `write` takes record i; else they
// take turns in this thread. A process whose end may come from `write`
// (the toolkit's writer ends it on a failed write) is to end with _Exit,
// which leaves the reading thread as it is. False at the first read or
// write that fails: `why` holds the reason of a failed read, and the
// records before it are written.
bool convert_ahead(std::size_t count, std::size_t points, bool ahead,
                   const std::function<bool(std::size_t i, std::span<double>, std::string&)>& read,
                   const std::function<bool(std::size_t i, std::span<double>)>& write,
                   std::string& why);

}  // namespace model
