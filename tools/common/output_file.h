// An output file is written under a temporary name in the directory of the
// name asked for and takes that name only once it is complete, so that a run
// that fails (or is interrupted) leaves nothing half-written under it; an
// older file of that name stays as it was until the new one replaces it.
#pragma once

#include <string>
#include <string_view>

namespace companion {

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();  // removes the temporary file unless committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates an empty temporary file ".TOOL-XXXXXX" next to `path`.
    bool reserve(const std::string& path, const std::string& tool, std::string& why);
    const std::string& temporary() const { return temporary_; }
    // Gives the temporary file the permissions of a new file and its name.
    bool commit(std::string& why);
    // Removes the temporary file now.
    void discard();

private:
    std::string path_, temporary_;
};

// The name a temporary file not yet committed takes when complete; any
// other name as it is.
std::string asked_name_of(std::string_view temporary);

// Removes every temporary file not yet committed, for a program that ends
// at once (a signal, the toolkit's own end of the run); async-signal-safe.
void remove_pending_files();

}  // namespace companion
