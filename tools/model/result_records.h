// The records kelmar wrote, read back one after another with the toolkit's
// field reader.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace model {

// Hands each PMSL record of the file (its step and `points` values) to
// `take` in file order and counts them; false with the reason of `take`, or
// when the file cannot be read or holds no record.
bool each_result(const std::string& path, std::size_t points,
                 const std::function<bool(std::int64_t step, std::span<const double> values,
                                          std::string& why)>& take,
                 std::string& why);

struct ResultSource;

// The same for the records of a ResultSource: waits until they have begun,
// reads them, and then asks whether the run ended well (its reason in `why`
// when it did not, whatever the records were).
bool each_result(const ResultSource& source, std::size_t points,
                 const std::function<bool(std::int64_t step, std::span<const double> values,
                                          std::string& why)>& take,
                 std::string& why);
// The same without asking at the end: the caller asks source.finished
// once it has done with the records what it can do before the run's
// processes have all ended, unless `take` refused a record (`refused`):
// then the writer's fault is the reason, and the processes, left without
// a reader, are ended with the source.
bool read_results(const ResultSource& source, std::size_t points,
                  const std::function<bool(std::int64_t step, std::span<const double> values,
                                           std::string& why)>& take,
                  std::string& why, bool& refused);

}  // namespace model
