/*
 * Stores a run's seconds and exit status, each written to a ".partial" file and then renamed, so
 * that the final name does not show a file still being written.
 */
#include <cstdio>
#include <fstream>
#include <system_error>

#include "tools/batch/batch.h"

namespace batch {
namespace {

void write_whole(const fs::path& file, const std::string& text) {
    const fs::path partial = file.string() + ".partial";
    {
        std::ofstream out(partial, std::ios::trunc);
        out << text << '\n';
    }
    std::error_code ec;
    fs::rename(partial, file, ec);
}

}  // namespace

void record_finish(const fs::path& dir, int exit_status, double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    write_whole(dir / seconds_file, text);
    // Written last: once a status is there, read_outcome counts the run as finished.
    write_whole(dir / status_file, std::to_string(exit_status));
}

}  // namespace batch
