#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "io/system_calls.h"
#include "io/unit.h"
#include "jobctl/jobctl.h"
#include "jobctl/text128.h"

extern char** environ;

namespace toolkit {

namespace {

constexpr std::int64_t borrowed_unit = 98;
constexpr const char* answer_file = ".tmp_dirtst";

// Runs chkfldr from the command search path with the candidate name and the
// answer file as its two arguments, no shell in between, and waits for it.
// Its exit status carries nothing: the answer is the file it leaves.
void run_chkfldr(std::string_view candidate) {
    std::string program = "chkfldr";
    std::string name(candidate);
    std::string file = answer_file;
    char* argv[] = {program.data(), name.data(), file.data(), nullptr};
    pid_t pid = 0;
    if (::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

void dirtst(const Text128& arg, bool& ldir, std::int64_t& lendir, Text128& dirnam) {
    ldir = false;
    lendir = static_cast<std::int64_t>(significant_length(arg));
    run_chkfldr(std::string_view(arg.data(), static_cast<std::size_t>(lendir)));

    if (io::connect(borrowed_unit, answer_file, io::Form::text, io::Position::start,
                    /*create=*/false) != 0)
        return;
    io::rewind(borrowed_unit);
    std::string line;
    if (io::read_line(borrowed_unit, line) != io::ReadStatus::ok)
        io_error_end("*** ERROR *** DIRTST: NO DIRECTORY NAME COULD BE READ FROM \".tmp_dirtst\"");
    dirnam = to_text128(line);
    io::disconnect(borrowed_unit);
    io::system_calls().unlink(answer_file);

    lendir = static_cast<std::int64_t>(significant_length(dirnam));
    ldir = true;
}

}  // namespace toolkit
