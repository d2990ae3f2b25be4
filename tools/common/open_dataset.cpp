/*
 * Connects a dataset file to a unit for reading from its start and reports its size in bytes.
 */
#include <cstring>
#include <filesystem>

#include "io/unit.h"
#include "tools/common/dataset_entries.h"

namespace companion {

bool open_dataset(std::int64_t unit, const std::string& path, std::uintmax_t& bytes,
                  std::string& why) {
    std::error_code ec;
    // Asked first because opening a directory for reading can succeed on POSIX systems; a missing
    // path answers false here and gets its message from connect's error.
    if (std::filesystem::is_directory(path, ec)) {
        why = "cannot read " + path + ": it is a directory";
        return false;
    }
    const int error = io::connect(unit, path, io::Form::dataset, io::Position::start, false);
    if (error != 0) {
        why = "cannot read " + path + ": " + std::strerror(error);
        return false;
    }
    bytes = std::filesystem::file_size(path, ec);
    if (ec) {
        why = "cannot read " + path + ": " + ec.message();
        return false;
    }
    return true;
}

}  // namespace companion
