// An output file is written under a temporary name in the directory of the
// name asked for and takes that name only once it is complete, so that a run
// that fails (or is interrupted) leaves nothing half-written under it; an
// older file of that name stays as it was until the new one replaces it.
// The temporary name, ".TOOL-PID-XXXXXX", carries the process id, so that
// what a killed run left behind can be told from a running one's files.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace companion {

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();  // removes the temporary file unless committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates an empty temporary file ".TOOL-PID-XXXXXX" next to `path`. The
    // termination signals (SIGINT, SIGTERM, SIGHUP) remove it from the
    // moment it exists.
    bool reserve(const std::string& path, const std::string& tool, std::string& why);
    const std::string& temporary() const { return temporary_; }
    const std::string& path() const { return path_; }
    // Gives the temporary file the permissions of a new file and its name.
    bool commit(std::string& why);
    // Removes the temporary file now.
    void discard();

private:
    friend bool commit_set(std::span<OutputFile* const>, const std::string&, std::string&);
    std::string path_, temporary_;
};

// The name a temporary file not yet committed takes when complete; any
// other name as it is.
std::string asked_name_of(std::string_view temporary);

// Removes every temporary file not yet committed, and completes a set whose
// replacement has begun (output_set.h), for a program that ends at once (a
// signal, the toolkit's own end of the run); async-signal-safe.
void remove_pending_files();

// Removes from `dir` the temporary files of `tool` whose process is gone (a
// run ended by SIGKILL, or a machine that stopped), after completing any set
// such a run had begun to replace; the files of running processes stay.
void remove_leftovers(const std::string& dir, const std::string& tool);

// The directory of a path: "." for a bare name.
std::string directory_of(const std::string& path);

}  // namespace companion
