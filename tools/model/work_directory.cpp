#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "tools/common/pending_files.h"
#include "tools/model/run.h"

namespace model {
namespace {

// The private directory and the files kelmar-model makes in it, for the
// termination signals: a run that is stopped leaves none of them.
constexpr const char* made_files[] = {"temp.d", "lnsp.d",     "phis.d",    "pmsl.d",
                                      "card",   "report.txt", "stderr.txt"};
constexpr std::size_t room = 4096;
// The directory and its files, then those of each slice's directory.
char stopped_dirs[1 + most_slices][room];
char stopped_files[1 + most_slices][std::size(made_files)][room];

// The processes of the slices, ended first by a termination signal so
// that none of them makes a file after the directory is emptied.
std::atomic<pid_t> slice_processes[most_slices];

std::string slice_name(std::size_t number) { return "slice" + std::to_string(number); }

void end_slice_processes() {
    for (auto& process : slice_processes)
        if (const pid_t pid = process.exchange(0); pid > 0)
            ::kill(pid, SIGKILL), ::waitpid(pid, nullptr, 0);
}

void remove_directory_and_end(int signal) {
    end_slice_processes();
    companion::pending::finish();  // the temporary files of the writers, the output's
    for (std::size_t d = most_slices + 1; d-- > 0;) {
        for (const char* file : stopped_files[d]) ::unlink(file);
        ::rmdir(stopped_dirs[d]);
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// The companions' handler is put in place first, so that it is not put over
// this one later; this one finishes what it would and removes the directory.
void remove_on_signals(const std::string& dir) {
    if (dir.size() + 32 >= room) return;
    companion::pending::SignalsHeld held;
    companion::pending::watch_signals();
    for (std::size_t d = 0; d <= most_slices; ++d) {
        const std::string where = d == 0 ? dir : dir + "/" + slice_name(d);
        std::memcpy(stopped_dirs[d], where.c_str(), where.size() + 1);
        for (std::size_t i = 0; i < std::size(made_files); ++i) {
            const std::string file = where + "/" + made_files[i];
            std::memcpy(stopped_files[d][i], file.c_str(), file.size() + 1);
        }
    }
    for (int s : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction now {
        }, before{};
        if (::sigaction(s, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) continue;
        now.sa_handler = remove_directory_and_end;
        sigemptyset(&now.sa_mask);
        for (int other : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&now.sa_mask, other);
        ::sigaction(s, &now, nullptr);
    }
}

}  // namespace

WorkDirectory::~WorkDirectory() {
    if (path_.empty() || kept_) return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

bool WorkDirectory::make(const std::string& keep, std::string& why) {
    if (!keep.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(keep, ec);
        if (ec || !std::filesystem::is_directory(keep)) {
            why = "cannot make the directory " + keep + ": " +
                  (ec ? ec.message() : "not a directory");
            return false;
        }
        path_ = keep;
        kept_ = true;
        return true;
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string name =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/kelmar-model-XXXXXX";
    if (::mkdtemp(name.data()) == nullptr) {
        why = "cannot make a directory in " + name.substr(0, name.rfind('/')) + ": " +
              std::strerror(errno);
        return false;
    }
    path_ = name;
    remove_on_signals(path_);
    return true;
}

void WorkDirectory::end_first_on_stop(std::size_t number, pid_t pid) {
    if (number >= 1 && number <= most_slices) slice_processes[number - 1] = pid;
}

bool WorkDirectory::make_slice(const WorkDirectory& parent, std::size_t number, std::string& why) {
    path_ = parent.file(slice_name(number).c_str());
    kept_ = true;  // removed with the parent
    if (::mkdir(path_.c_str(), 0700) == 0) return true;
    why = "cannot make the directory " + path_ + ": " + std::strerror(errno);
    return false;
}

}  // namespace model
