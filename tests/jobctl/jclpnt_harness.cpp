/*
 * Runs jclpnt in a child process and turns what the child leaves in the process-wide records into
 * text that the tests can compare. The child sets the command line and the switches, calls jclpnt,
 * writes its records to standard error and ends through xit. The parent then splits that stream
 * into a map of records and the remaining messages. When jclpnt ends the run itself, no record is
 * written. The other functions build the expected status lines, cards and directory listings, and
 * the script for the folder check.
 */
#include "jobctl/jclpnt_harness.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "io/forms.h"
#include "io/unit.h"
#include "jobctl/jobctl.h"
#include "jobctl/text128.h"
#include "packing/records.h"

using namespace toolkit;

namespace jobctl_test {
namespace {

// The parent splits at line ends and at the first blank after the key, so a key must hold no blank
// and a value no newline.
void record(const std::string& key, const std::string& value) {
    std::string line = "@ " + key + " " + value + "\n";
    std::fputs(line.c_str(), stderr);
}

// Lists the nonzero entries from index 1 on. With signed_values, entries -1 and 1 at units 1 and 2
// give "1:-1 2:+1".
std::string table(const std::array<std::int64_t, 101>& t, bool signed_values) {
    std::string s;
    for (std::size_t u = 1; u < t.size(); ++u) {
        if (t[u] == 0) continue;
        if (!s.empty()) s += ' ';
        s +=
            std::to_string(u) + ":" + (signed_values && t[u] > 0 ? "+" : "") + std::to_string(t[u]);
    }
    return s;
}

void report_records(std::int64_t nf, std::int64_t nargs) {
    record("nf", std::to_string(nf));
    std::string iua;
    for (std::size_t k = 1; k < jclpntu.iua.size() && jclpntu.iua[k] != 0; ++k)
        iua += (iua.empty() ? "" : " ") + std::to_string(jclpntu.iua[k]);
    record("iua", iua);
    record("iust", table(jclpntu.iust, true));
    record("fd", table(jclpntc.fd, false));
    record("stdout", jclpntr.stdout_unit ? "1" : "0");
    record("machtyp", std::to_string(machtyp.machine) + " " + std::to_string(machtyp.intsize));
    record("dir", std::string(jclpntd.ldir ? "1" : "0") + " " + std::to_string(jclpntd.lendir) +
                      " " + std::string(significant_text(jclpntd.dirnam)));
    std::string units;
    for (std::int64_t u = 1; u <= io::max_unit; ++u) {
        if (!io::connected(u) || io::path(u).empty()) continue;
        units += (units.empty() ? "" : " ") + std::to_string(u) + "=" + std::string(io::path(u));
    }
    record("units", units);
    for (std::int64_t i = 1; i <= nargs; ++i)
        record("arg" + std::to_string(i), std::string(significant_text(jclpnta.arg[i])));
    std::string first;
    // Reading moves unit 5 forward, so this comes last. Any status other than ok is recorded as
    // "<eof>".
    bool read = io::read_line(5, first) == io::ReadStatus::ok;
    record("card5", read ? first : "<eof>");
}

}  // namespace

JclpntRun run_jclpnt(const std::filesystem::path& dir, const JclpntSetup& setup) {
    JclpntRun run;
    run.result = support::run_in_child(
        [&] {
            if (!setup.chkfldr_dir.empty()) {
                const char* old = std::getenv("PATH");
                std::string path = setup.chkfldr_dir.string() + ":" + (old ? old : "/usr/bin:/bin");
                ::setenv("PATH", path.c_str(), 1);
            }
            if (setup.before) setup.before();
            // The pointers refer to strings inside setup, which outlives the call.
            std::vector<const char*> argv{setup.program.c_str()};
            for (const std::string& a : setup.args) argv.push_back(a.c_str());
            set_command_line(static_cast<int>(argv.size()), argv.data());
            jclpntp.appndmd = setup.appndmd;
            jclpntd.ldir = setup.ldir;
            std::int64_t nf = static_cast<std::int64_t>(setup.units.size());
            jclpnt(nf, setup.units);
            if (setup.after) setup.after();
            report_records(nf, static_cast<std::int64_t>(setup.args.size()));
            xit("PROBE", 0);
        },
        dir);
    std::istringstream err(run.result.err);
    for (std::string line; std::getline(err, line);) {
        if (line.starts_with("@ ")) {
            // For "@ iua 5 6" the blank is found at 5, giving the key "iua" and the value "5 6".
            // Without a blank, the rest of the line is the key.
            std::size_t space = line.find(' ', 2);
            run.records[line.substr(2, space - 2)] =
                space == std::string::npos ? "" : line.substr(space + 1);
        } else {
            run.messages += line + "\n";
        }
    }
    return run;
}

// The widths are 1 + 8 + 7 + 8 + 72 + 8 = 104. A negative n changes the filler from dashes to
// asterisks.
std::string status_line(std::string_view name, std::int64_t n) {
    const std::string filler(8, n >= 0 ? '-' : '*');
    std::string name8(name.substr(0, 8));
    name8.resize(8, ' ');
    std::string line = "0" + filler + "  END  " + name8;
    for (int i = 0; i < 9; ++i) line += filler;
    return line + io::format_int(n, 8);
}

std::string listing(const std::filesystem::path& dir) {
    std::string s;
    for (const std::string& n : support::files_in(dir)) s += (s.empty() ? "" : " ") + n;
    return s;
}

std::string card(std::string_view text) {
    std::string c(text.substr(0, 80));
    c.resize(80, ' ');
    return c;
}

void write_chkfldr(const std::filesystem::path& bin, std::string_view body) {
    std::filesystem::create_directories(bin);
    const std::filesystem::path script = bin / "chkfldr";
    // The arguments are recorded before body runs, so they are there even if body fails.
    support::write_file(script, "#!/bin/sh\nprintf '%s\\n' \"$1\" \"$2\" > chkfldr.args\n" +
                                    std::string(body) + "\n");
    ::chmod(script.c_str(), 0755);
}

}  // namespace jobctl_test
