/*
 * Replaces several output files as one set with the help of a journal. commit_set sets the
 * permissions, writes the temporary and final names to the journal, renames the journal into place
 * and then renames the files. The journal's rename is the turning point: a failure before it
 * leaves the old files untouched and the temporaries with their OutputFile objects, while after it
 * the set can only go forward and what is left undone stays listed in the journal.
 */
#include "tools/common/output_set.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/common/pending_files.h"

namespace companion {
namespace {

// Without a slash, rfind gives npos and adding 1 wraps to 0, so a bare name comes back whole.
std::string base_name(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// The journal's lines: each temporary file's name, then the name it takes.
bool write_journal(const std::string& name, std::span<OutputFile* const> files, std::string& why) {
    std::string text;
    for (const OutputFile* f : files)
        text += base_name(f->temporary()) + "\n" + base_name(f->path()) + "\n";
    // There is no O_CREAT because reserve has already made the file.
    const int fd = ::open(name.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    bool ok = fd >= 0;
    for (std::size_t done = 0; ok && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        // A short write goes on from where it stopped and an interrupted one is tried again; a
        // write of zero bytes counts as failure, so the loop cannot spin.
        ok = n > 0 || (n < 0 && errno == EINTR);
        if (n > 0) done += static_cast<std::size_t>(n);
    }
    // Closing can report a write error that came late, so its result counts too.
    if (fd >= 0 && ::close(fd) != 0) ok = false;
    if (!ok) why = std::strerror(errno);
    return ok;
}

bool same_directory(std::span<OutputFile* const> files, std::string& why) {
    for (const OutputFile* f : files) {
        // The journal stores bare names, one to a line, so the files must share a directory and no
        // name may hold a newline. Directories are compared as text: "out" and "./out" count as
        // different. An empty temporary name means nothing is reserved.
        if (f->temporary().empty() || directory_of(f->path()) != directory_of(files[0]->path()) ||
            f->path().find('\n') != std::string::npos) {
            why = "cannot write " + f->path() + ": not one of a set in one directory";
            return false;
        }
    }
    return true;
}

}  // namespace

SetCalls& set_calls() {
    // Both renames in commit_set go through this one table, and the reference lets a caller put
    // another function in its place.
    static SetCalls calls{std::rename};
    return calls;
}

bool commit_set(std::span<OutputFile* const> files, const std::string& tool, std::string& why) {
    if (files.empty() || !same_directory(files, why)) return false;
    const std::string dir = directory_of(files[0]->path());
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // Permissions are set before the journal takes effect, so that only renames remain to be done
    // afterwards.
    for (const OutputFile* f : files)
        if (::chmod(f->temporary().c_str(), 0666 & ~mask) != 0) {
            why = "cannot write " + f->path() + ": " + std::strerror(errno);
            return false;
        }
    // The journal is itself an OutputFile, so a return before its rename removes its temporary
    // file through the destructor.
    OutputFile journal;
    const std::string journal_name = dir + "/." + tool + "-" + std::to_string(::getpid()) + "-set";
    std::string reason;
    if (!journal.reserve(journal_name, tool, why)) return false;
    if (!write_journal(journal.temporary(), files, reason)) {
        why = "cannot write " + files[0]->path() + ": " + reason;
        return false;
    }
    {
        // Signals are held across the whole handover, so that none arrives when the journal is on
        // disk but the pending records do not yet know of it.
        pending::SignalsHeld held;
        if (set_calls().rename(journal.temporary().c_str(), journal_name.c_str()) != 0) {
            why = "cannot write " + files[0]->path() + ": " + std::strerror(errno);
            return false;
        }
        pending::remove(journal.temporary());
        // The file now has its lasting name; clearing the temporary one leaves the destructor
        // nothing to do.
        journal.temporary_.clear();
        pending::set_journal(journal_name);
        for (const OutputFile* f : files) pending::promise(f->temporary(), f->path());
    }
    bool complete = true;
    // A failed rename does not end the loop: the remaining files are still tried, and `why` keeps
    // the first failure. Signals are held for one file at a time.
    for (OutputFile* f : files) {
        pending::SignalsHeld held;
        const bool renamed = set_calls().rename(f->temporary().c_str(), f->path().c_str()) == 0;
        if (!renamed && complete)
            why = "cannot replace " + f->path() + ": " + std::strerror(errno) +
                  "; the new set is completed by the next run of " + tool + " into " + dir;
        complete = complete && renamed;
        pending::remove(f->temporary());  // renamed, or the journal's to finish
        f->temporary_.clear();
    }
    pending::SignalsHeld held;
    // The journal is deleted only when each rename succeeded; otherwise it stays as the record
    // from which the set can be completed.
    if (complete) ::unlink(journal_name.c_str());
    pending::set_journal("");
    return complete;
}

}  // namespace companion
