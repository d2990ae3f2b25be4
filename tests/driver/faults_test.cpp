// KELMAR end to end on what a job script may leave behind for it: input
// files cut short, damaged counts, directories, pipes or nothing in the
// place of files, files it may not read, one file named twice, a result
// file on a full device or in a directory it may not write, standard
// streams closed. Every run is bounded in time and must end without a
// signal, with the exit status and message of the program's rules, and
// with every result record written before the failure complete (the result
// file is read back with the library).
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "dataset/dataset.h"
#include "driver/job.h"
#include "io/forms.h"
#include "io/unit.h"

using toolkit::recget;

namespace {

namespace fs = std::filesystem;
using job::Field;
using support::RunResult;

const std::vector<std::string> job_args = {"t.d", "lnsp.d", "phis.d", "pmsl.d", "card"};

// Small entries, so that a file can be cut at every byte.
using Inputs = job::TwoStepInputs;

// The offsets at which the records of a dataset file end (its framing as
// written, each record count, payload, count).
std::vector<std::size_t> record_ends(const std::string& bytes) {
    std::vector<std::size_t> ends;
    std::size_t at = 0;
    while (at + 4 <= bytes.size()) {
        std::uint32_t n = 0;
        for (std::size_t i = 0; i < 4; ++i)
            n = (n << 8) | static_cast<unsigned char>(bytes[at + i]);
        at += 8 + n;
        ends.push_back(at);
    }
    return ends;
}

// Entries read back from the result file with the library: their number
// when the file is nothing but whole entries, -1 when it breaks off.
std::int64_t whole_entries(const fs::path& file) {
    if (!fs::exists(file)) return 0;
    constexpr std::int64_t unit = 45;
    if (io::connect(unit, file.string(), io::Form::dataset, io::Position::start) != 0) return -1;
    std::vector<std::int64_t> ibuf(8 + 4096);
    std::int64_t n = 0;
    for (bool ok = true; ok;) {
        recget(unit, -1, -1, 0, -1, ibuf, 4096, ok);
        if (ok) ++n;
    }
    const bool clean = io::last_read_status(unit) == io::ReadStatus::end_of_file;
    io::disconnect(unit);
    return clean ? n : -1;
}

// How a run must end.
struct Expected {
    std::string name;  // of the status line; "" for the stop with status 2
    std::int64_t code;
    std::int64_t fields;  // result entries written, and reported when the step loop ends
    std::string named;    // a file the message on standard error names
};

// The end through xit with KELMAR's code, after `fields` result entries.
Expected kelmar(std::int64_t code, std::int64_t fields = 0) { return {"KELMAR", code, fields, ""}; }
// The end through xit of the routine `name`, the message naming `file`.
Expected failed(std::string name, std::int64_t code, std::string file) {
    return {std::move(name), code, 0, std::move(file)};
}
// The stop with exit status 2 and a message naming `file`.
Expected stop(std::string file) { return {"", 0, 0, std::move(file)}; }

void expect_end(const RunResult& r, const support::TempDir& dir, const Expected& e) {
    ASSERT_FALSE(r.timed_out);
    ASSERT_EQ(r.signal, 0) << r.err;
    if (e.name.empty()) {
        EXPECT_EQ(r.exit_status, 2);
        EXPECT_EQ(r.out.find("  END  "), std::string::npos) << r.out;
    } else {
        EXPECT_EQ(r.exit_status, e.code < 0 && e.code >= -100 ? 134 : 0) << r.out << r.err;
        EXPECT_TRUE(r.out.ends_with(job::status_line(e.name, e.code))) << r.out;
        // The step loop's end line counts the fields, whatever the code.
        const std::string saved = "0" + io::format_int(e.fields, 5) + " FIELDS SAVED\n";
        const bool loop_ended = e.name == "KELMAR" && (e.code == 0 || e.code == -7);
        EXPECT_EQ(r.out.ends_with(saved + job::status_line(e.name, e.code)), loop_ended) << r.out;
    }
    if (!e.named.empty()) {
        EXPECT_NE(r.err.find(e.named), std::string::npos) << r.err;
    }
    // A result on a device keeps nothing to read back.
    if (!fs::exists(dir / "pmsl.d") || fs::is_regular_file(dir / "pmsl.d")) {
        EXPECT_EQ(whole_entries(dir / "pmsl.d"), e.fields);
    }
}

// Runs kelmar in dir; `prepare` runs in the child before the program starts.
RunResult run_kelmar(const support::TempDir& dir, const std::vector<std::string>& args,
                     const std::function<void()>& prepare = nullptr,
                     const std::string& program = support::kelmar_binary()) {
    if (!prepare) return support::run_program(program, args, dir.path(), "", 20, "kelmar");
    return support::run_in_child(
        [&] {
            prepare();
            support::exec_program(program, args, "kelmar");
        },
        dir.path(), 20);
}

// The program as the unprivileged user can run it: a copy in a temporary
// directory open to all, since the build may lie where that user cannot go
// (a clone under /root, whose mode is 700).
const std::string& reachable_kelmar() {
    static const support::TempDir place;
    static const std::string copy = [] {
        const fs::perms open_to_all = fs::perms::owner_all | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read |
                                      fs::perms::others_exec;
        fs::permissions(place.path(), open_to_all);
        const fs::path to = place / "kelmar";
        fs::copy_file(support::kelmar_binary(), to);
        fs::permissions(to, open_to_all);
        return to.string();
    }();
    return copy;
}

// As a user whom permission bits bind: the super-user gives up its
// privileges in the child first, then runs the reachable copy. Exit status
// 77 when it cannot give them up, 78 when that user cannot reach the copy
// (a temporary directory below one closed to others).
constexpr int no_unprivileged_user = 77, copy_out_of_reach = 78;
RunResult run_unprivileged(const support::TempDir& dir, const std::vector<std::string>& args) {
    fs::permissions(dir.path(), fs::perms::others_exec | fs::perms::group_exec,
                    fs::perm_options::add);
    const std::string& program = reachable_kelmar();
    return run_kelmar(
        dir, args,
        [&] {
            if (::geteuid() != 0) return;
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(no_unprivileged_user);
            if (::access(program.c_str(), X_OK) != 0) ::_exit(copy_out_of_reach);
        },
        program);
}

// Why a run as the unprivileged user could not show anything, or "".
std::string unprivileged_skip(const RunResult& r) {
    if (r.exit_status == no_unprivileged_user) return "the super-user could not become user 65534";
    if (r.exit_status == copy_out_of_reach)
        return "user 65534 cannot reach the copy of the program in " +
               fs::path(reachable_kelmar()).parent_path().string() +
               " (is TMPDIR closed to others?)";
    return "";
}

// Sets an inode flag (FS_IMMUTABLE_FL, FS_APPEND_FL) on a file for the
// life of the object; `set` is false where the file system or the
// privileges do not allow it.
struct FileFlag {
    fs::path file;
    int flag;
    bool set = false;

    FileFlag(fs::path f, int fl) : file(std::move(f)), flag(fl) { set = change(true); }
    ~FileFlag() {
        if (set) change(false);
    }
    FileFlag(const FileFlag&) = delete;
    FileFlag& operator=(const FileFlag&) = delete;

    bool change(bool on) const {
        const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK);
        if (fd < 0) return false;
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? flags | flag : flags & ~flag;
        ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return ok;
    }
};

class Faults : public ::testing::Test {
protected:
    support::TempDir dir;
    Inputs inputs;

    void SetUp() override { inputs.write(dir); }
    std::string bytes(const char* name) const { return support::read_file(dir / name); }
};

TEST_F(Faults, TheIntactJobSavesBothSteps) {
    auto r = run_kelmar(dir, job_args);
    expect_end(r, dir, kelmar(0, 2));
    EXPECT_EQ(r.err, "");
}

// Each input file cut at every byte of its first two entries, from the
// empty file to the end of the second entry.
struct CutCase {
    const char* file;
    // The expected end for a cut after `kept` bytes, the first two
    // entries ending at e1 and e2.
    std::function<Expected(std::size_t kept, std::size_t e1, std::size_t e2)> expected;
};

void PrintTo(const CutCase& c, std::ostream* os) { *os << c.file; }

class CutInputs : public Faults, public ::testing::WithParamInterface<CutCase> {};

TEST_P(CutInputs, EveryCutEndsAsTheRulesSay) {
    const CutCase& c = GetParam();
    const std::string whole = bytes(c.file);
    const std::vector<std::size_t> ends = record_ends(whole);
    const std::size_t e1 = ends.at(1), e2 = ends.size() > 3 ? ends[3] : whole.size();
    for (std::size_t kept = 0; kept <= e2; ++kept) {
        SCOPED_TRACE(std::string(c.file) + " cut after " + std::to_string(kept) + " bytes");
        support::write_file(dir / c.file, whole.substr(0, kept));
        fs::remove(dir / "pmsl.d");
        expect_end(run_kelmar(dir, job_args), dir, c.expected(kept, e1, e2));
        if (HasFailure()) break;  // one cut's report is enough
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, CutInputs,
    ::testing::Values(
        // The inventory lists the levels of the whole entries before the
        // cut; nothing whole: no level (-1). A cut after the first entry
        // keeps level 500 only, whose step 6 is saved before the search
        // meets the broken second entry (-7); at an entry's end the file
        // is whole again (0).
        CutCase{"t.d",
                [](std::size_t kept, std::size_t e1, std::size_t e2) {
                    if (kept < e1) return kelmar(-1);
                    if (kept == e1 || kept == e2) return kelmar(0, 1);
                    return kelmar(-7, 1);
                }},
        // A surface pressure that breaks off is no record for the step;
        // cut after its second entry, the file is whole.
        CutCase{"lnsp.d",
                [](std::size_t kept, std::size_t e1, std::size_t e2) {
                    if (kept == e2) return kelmar(0, 2);
                    return kelmar(-4, kept < e1 ? 0 : 1);
                }},
        CutCase{"phis.d",
                [](std::size_t kept, std::size_t e1, std::size_t) {
                    // The geopotential file holds one entry: cut, it has none.
                    return kept < e1 ? kelmar(-2) : kelmar(0, 2);
                }}),
    [](const auto& info) {
        return std::string(info.param.file).substr(0, info.param.file[0] == 't' ? 1 : 4);
    });

// Every record count of the first two entries damaged three ways: one bit
// flipped at its low end, the top bit set (a count far beyond the file),
// and 0xFFFFFFFF.
struct CountCase {
    const char* file;
    Expected in_first_entry, in_second_entry;
};

void PrintTo(const CountCase& c, std::ostream* os) { *os << c.file; }

class DamagedCounts : public Faults, public ::testing::WithParamInterface<CountCase> {};

TEST_P(DamagedCounts, EveryDamagedCountEndsAsTheRulesSay) {
    const CountCase& c = GetParam();
    const std::string whole = bytes(c.file);
    const std::vector<std::size_t> ends = record_ends(whole);
    std::vector<std::size_t> counts;  // offsets of the leading and trailing counts
    for (std::size_t i = 0; i < std::min<std::size_t>(ends.size(), 4); ++i) {
        const std::size_t start = i == 0 ? 0 : ends[i - 1];
        counts.push_back(start);
        counts.push_back(ends[i] - 4);
    }
    const std::vector<std::pair<const char*, std::function<void(std::string&, std::size_t)>>>
        damages = {
            {"low bit flipped", [](std::string& b, std::size_t at) { b[at + 3] ^= 0x01; }},
            {"top bit set",
             [](std::string& b, std::size_t at) { b[at] |= static_cast<char>(0x80); }},
            {"0xFFFFFFFF", [](std::string& b, std::size_t at) { b.replace(at, 4, 4, '\xFF'); }},
        };
    for (std::size_t k = 0; k < counts.size(); ++k) {
        for (const auto& [what, damage] : damages) {
            SCOPED_TRACE(std::string(c.file) + ": " + what + " in the count at byte " +
                         std::to_string(counts[k]));
            std::string damaged = whole;
            damage(damaged, counts[k]);
            support::write_file(dir / c.file, damaged);
            fs::remove(dir / "pmsl.d");
            expect_end(run_kelmar(dir, job_args), dir,
                       k < 4 ? c.in_first_entry : c.in_second_entry);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DamagedCounts,
    ::testing::Values(CountCase{"t.d", kelmar(-1), kelmar(-7, 1)},
                      CountCase{"lnsp.d", kelmar(-4), kelmar(-4, 1)},
                      CountCase{"phis.d", kelmar(-2), kelmar(-2)}),
    [](const auto& info) {
        return std::string(info.param.file).substr(0, info.param.file[0] == 't' ? 1 : 4);
    });

// An input that is a directory, is missing, or is empty. A directory
// cannot be opened: the run stops naming it before anything is printed (and
// before the result file, named after the three inputs, is made). A
// missing file is created empty, and an empty input ends the run with the
// code of what is missing in it.
TEST_F(Faults, InputsThatAreDirectoriesMissingOrEmpty) {
    struct Case {
        const char* file;
        std::int64_t code_when_empty;
    };
    for (Case c : {Case{"t.d", -1}, Case{"lnsp.d", -4}, Case{"phis.d", -2}, Case{"card", -6}}) {
        SCOPED_TRACE(c.file);
        support::TempDir d;
        inputs.write(d);
        fs::remove(d / c.file);
        fs::create_directory(d / c.file);
        auto r = run_kelmar(d, job_args);
        expect_end(r, d, stop(std::string("\"") + c.file + "\""));
        EXPECT_NE(r.err.find("Is a directory"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(fs::exists(d / "pmsl.d"), std::string_view(c.file) == "card");

        fs::remove(d / c.file);
        fs::remove(d / "pmsl.d");
        expect_end(run_kelmar(d, job_args), d, kelmar(c.code_when_empty));
        ASSERT_TRUE(fs::is_regular_file(d / c.file));
        EXPECT_EQ(fs::file_size(d / c.file), 0u);

        expect_end(run_kelmar(d, job_args), d, kelmar(c.code_when_empty));
    }
}

// Permission bits do not bind the super-user; these runs give up the
// privileges first, and are skipped where that is not possible.
TEST_F(Faults, InputsThatMayNotBeReadStopTheRunNamingThem) {
    for (const char* file : {"t.d", "lnsp.d", "phis.d", "card"}) {
        SCOPED_TRACE(file);
        support::TempDir d;
        inputs.write(d);
        fs::permissions(d / file, fs::perms::none);
        fs::permissions(d.path(), fs::perms::all);  // room for the result file
        auto r = run_unprivileged(d, job_args);
        if (const std::string why = unprivileged_skip(r); !why.empty()) GTEST_SKIP() << why;
        expect_end(r, d, stop(std::string("\"") + file + "\""));
        EXPECT_NE(r.err.find("Permission denied"), std::string::npos) << r.err;
    }
}

TEST_F(Faults, AResultInADirectoryThatMayNotBeWrittenStopsTheRunNamingIt) {
    fs::create_directory(dir / "ro");
    fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::owner_exec |
                                    fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    auto r = run_unprivileged(dir, {"t.d", "lnsp.d", "phis.d", "ro/pmsl.d", "card"});
    if (const std::string why = unprivileged_skip(r); !why.empty()) GTEST_SKIP() << why;
    expect_end(r, dir, stop("\"ro/pmsl.d\""));
    EXPECT_NE(r.err.find("Permission denied"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "ro" / "pmsl.d"));
}

// A result file that may only be read is connected for reading; its first
// record cannot be written, and the file is left as it was.
TEST_F(Faults, AResultFileThatMayNotBeWrittenFailsItsFirstRecord) {
    support::write_file(dir / "pmsl.d", "");
    fs::permissions(dir / "pmsl.d",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    auto r = run_unprivileged(dir, job_args);
    if (const std::string why = unprivileged_skip(r); !why.empty()) GTEST_SKIP() << why;
    expect_end(r, dir, failed("RECPUT", -1, "pmsl.d"));
    EXPECT_NE(r.err.find("Permission denied"), std::string::npos) << r.err;
    EXPECT_EQ(fs::file_size(dir / "pmsl.d"), 0u);
}

// A full device fails the first label record at once: the run does not go
// on to report fields as saved.
TEST_F(Faults, AResultOnAFullDeviceFailsItsFirstRecord) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    fs::create_symlink("/dev/full", dir / "pmsl.d");
    for (const char* result : {"pmsl.d", "/dev/full"}) {
        SCOPED_TRACE(result);
        auto r = run_kelmar(dir, {"t.d", "lnsp.d", "phis.d", result, "card"});
        expect_end(r, dir, failed("RECPUT", -1, result));
        EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("FIELDS SAVED"), std::string::npos) << r.out;
    }
}

// A device that fills up during the run, at every record boundary and
// inside every record of the result: the entries before the failure are
// whole, the record that met the full device is the one the status line
// names (RECPUT -1 for a label, -2 for a data record), and what reached the
// file is the start of what an unhindered run writes.
TEST_F(Faults, AResultDeviceThatFillsUpKeepsTheEntriesBeforeIt) {
    ASSERT_EQ(run_kelmar(dir, job_args).exit_status, 0);
    const std::string whole = bytes("pmsl.d");
    const std::vector<std::size_t> ends = record_ends(whole);
    ASSERT_EQ(ends.size(), 4u);
    std::vector<std::size_t> limits;
    for (std::size_t i = 0; i < ends.size(); ++i) {
        const std::size_t start = i == 0 ? 0 : ends[i - 1];
        limits.insert(limits.end(), {start, start + 3, start + 30, ends[i] - 1});
    }
    for (std::size_t limit : limits) {
        SCOPED_TRACE("room for " + std::to_string(limit) + " bytes");
        fs::remove(dir / "pmsl.d");
        auto r = run_kelmar(dir, job_args, [limit] {
            // Writing past the limit then fails for want of room, as on a
            // full disk, instead of ending the process by signal.
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit room{limit, limit};
            ::setrlimit(RLIMIT_FSIZE, &room);
        });
        const std::size_t record = static_cast<std::size_t>(
            std::upper_bound(ends.begin(), ends.end(), limit) - ends.begin());
        ASSERT_FALSE(r.timed_out);
        ASSERT_EQ(r.signal, 0);
        EXPECT_EQ(r.exit_status, 134);
        EXPECT_TRUE(r.out.ends_with(job::status_line("RECPUT", record % 2 == 0 ? -1 : -2)))
            << r.out;
        EXPECT_NE(r.err.find("pmsl.d"), std::string::npos) << r.err;
        const std::string written = bytes("pmsl.d");
        EXPECT_EQ(written, whole.substr(0, limit));
        EXPECT_EQ(job::read_dataset(dir / "pmsl.d").size(), record / 2);
    }
}

// Each entry, label record and data record, is written with one write: a
// limit just inside its label record ends the run with RECPUT -1, one just
// past the label record with -2, and in neither case is the entry counted
// as saved. The second entry's bytes that fit are on disk, the entries
// before it read back whole.
TEST_F(Faults, AnEntryWrittenInOneWriteFailsAtTheRecordTheLimitLiesIn) {
    ASSERT_EQ(run_kelmar(dir, job_args).exit_status, 0);
    const std::string whole = bytes("pmsl.d");
    const std::vector<std::size_t> ends = record_ends(whole);
    ASSERT_EQ(ends.size(), 4u);
    struct Case {
        const char* where;
        std::size_t limit;
        std::int64_t code;
        std::size_t entries;
    };
    const Case cases[] = {
        {"last byte of the first label record", ends[0] - 1, -1, 0},
        {"first byte of the first data record", ends[0], -2, 0},
        {"second byte of the first data record", ends[0] + 1, -2, 0},
        {"last byte of the second label record", ends[2] - 1, -1, 1},
        {"first byte of the second data record", ends[2], -2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("the limit at the ") + c.where);
        fs::remove(dir / "pmsl.d");
        auto r = run_kelmar(dir, job_args, [&c] {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit room{c.limit, c.limit};
            ::setrlimit(RLIMIT_FSIZE, &room);
        });
        ASSERT_FALSE(r.timed_out);
        EXPECT_EQ(r.exit_status, 134);
        EXPECT_TRUE(r.out.ends_with(job::status_line("RECPUT", c.code))) << r.out;
        EXPECT_EQ(r.out.find("FIELDS SAVED"), std::string::npos) << r.out;
        EXPECT_NE(r.err.find("pmsl.d"), std::string::npos) << r.err;
        EXPECT_EQ(bytes("pmsl.d"), whole.substr(0, c.limit));
        EXPECT_EQ(job::read_dataset(dir / "pmsl.d").size(), c.entries);
    }
}

// A file named twice under different names, once for a result: the result
// would overwrite the input as it is read. The second connection is refused
// and the input stays as it was.
TEST_F(Faults, AnInputNamedAgainForAnOutputIsNotOverwritten) {
    const std::string temperature = bytes("t.d");
    fs::create_symlink("t.d", dir / "pmsl.d");
    auto r = run_kelmar(dir, job_args);
    fs::remove(dir / "pmsl.d");
    expect_end(r, dir, stop("\"pmsl.d\""));
    EXPECT_NE(r.err.find("already connected"), std::string::npos) << r.err;
    EXPECT_EQ(bytes("t.d"), temperature);

    // The report appended to the temperature file: it goes to standard
    // output instead, with a warning.
    std::vector<std::string> args = job_args;
    args.push_back("./t.d");
    r = run_kelmar(dir, args);
    Expected saved = kelmar(0, 2);
    saved.named = "\"./t.d\"";
    expect_end(r, dir, saved);
    EXPECT_EQ(bytes("t.d"), temperature);
}

// A job that starts the program with a standard stream closed: no input
// file takes the stream's number. Without standard output the report is
// lost and the run fails for it; without standard error only the messages
// are lost. The inputs stay as they were and the result is whole.
TEST_F(Faults, ClosedStandardStreamsLendTheirNumbersToNoFile) {
    const std::string temperature = bytes("t.d");
    struct Case {
        int closed;
        int exit_status;
    };
    for (Case c : {Case{STDIN_FILENO, 0}, Case{STDOUT_FILENO, 134}, Case{STDERR_FILENO, 0}}) {
        SCOPED_TRACE("descriptor " + std::to_string(c.closed) + " closed");
        fs::remove(dir / "pmsl.d");
        auto r = run_kelmar(dir, job_args, [&c] { ::close(c.closed); });
        ASSERT_FALSE(r.timed_out);
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.exit_status, c.exit_status) << r.err;
        if (c.closed == STDOUT_FILENO) {
            EXPECT_NE(r.err.find("standard output"), std::string::npos) << r.err;
        }
        EXPECT_EQ(bytes("t.d"), temperature);
        EXPECT_EQ(whole_entries(dir / "pmsl.d"), 2);
    }
}

// Pipes in the place of files: a shell's process substitution, and named
// pipes that no program writes or reads. The run never waits for itself at
// the end of a pipe's data. The temperature file must be read twice from
// its start, which a pipe cannot give: it breaks off (-7).
TEST_F(Faults, PipesAreReadToTheirEndAndWrittenWhileTheyHaveAReader) {
    const fs::path bash = "/bin/bash";
    if (!fs::exists(bash)) GTEST_SKIP() << "no " << bash << " for process substitution";
    ASSERT_EQ(run_kelmar(dir, job_args).exit_status, 0);
    const std::string result = bytes("pmsl.d");
    fs::remove(dir / "pmsl.d");
    auto shell = [&](const std::string& line) {
        return support::run_program(bash.string(),
                                    {"-c", "exec \"$0\" " + line, support::kelmar_binary()},
                                    dir.path(), "", 20);
    };
    auto r = shell("t.d <(cat lnsp.d) <(cat phis.d) >(cat > out.d) <(cat card)");
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
    EXPECT_TRUE(r.out.ends_with("0    2 FIELDS SAVED\n" + job::status_line("KELMAR", 0))) << r.out;
    EXPECT_EQ(bytes("out.d"), result);

    r = shell("<(cat t.d) lnsp.d phis.d pmsl.d card");
    expect_end(r, dir, kelmar(-7));

    for (const char* fifo : {"lnsp.d", "pmsl.d"}) {
        fs::remove(dir / fifo);
        ASSERT_EQ(::mkfifo((dir / fifo).c_str(), 0600), 0);
    }
    r = run_kelmar(dir, job_args);  // nothing writes the surface pressure
    ASSERT_FALSE(r.timed_out);
    EXPECT_TRUE(r.out.ends_with(job::status_line("KELMAR", -4))) << r.out;
    fs::remove(dir / "lnsp.d");
    inputs.write(dir);
    r = run_kelmar(dir, job_args);  // nothing reads the result
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.signal, 0);
    EXPECT_TRUE(r.out.ends_with(job::status_line("RECPUT", -1))) << r.out;
    EXPECT_NE(r.err.find("Broken pipe"), std::string::npos) << r.err;
}

// Another program's file given as the card file: a first line longer than
// the memory the run may take. Only its start is kept; within the bound of
// a line (4 MiB) the card there is read, beyond it the run stops naming
// the file, its memory bounded all the same.
TEST_F(Faults, ACardFileWithoutLineEndsIsReadWithinBoundedMemory) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer does not run under a limit of the address space";
#endif
    struct Case {
        std::uintmax_t size;
        Expected end;
    };
    for (const Case& c : {Case{3u << 20, kelmar(0, 2)}, Case{256u << 20, stop("card")}}) {
        SCOPED_TRACE(std::to_string(c.size) + " bytes");
        support::write_file(dir / "card", job::card("0.0065", "0").substr(0, 25));
        fs::resize_file(dir / "card", c.size);  // zeros without a line end
        fs::remove(dir / "pmsl.d");
        auto r = run_kelmar(dir, job_args, [] {
            const rlimit memory{64u << 20, 64u << 20};
            ::setrlimit(RLIMIT_AS, &memory);
        });
        expect_end(r, dir, c.end);
    }
}

// The card deck in place of a card file: a deck that is a directory stops
// the run naming it, after the command line is printed.
TEST_F(Faults, ACardDeckThatIsADirectoryStopsTheRunNamingIt) {
    fs::create_directory(dir / "Input_Cards");
    auto r = run_kelmar(dir, {"t.d", "lnsp.d", "phis.d", "pmsl.d"});
    expect_end(r, dir, stop("\"Input_Cards\""));
    EXPECT_EQ(r.out, "0** kelmar(t.d,lnsp.d,phis.d,pmsl.d)\n");
}

// A report file that cannot be opened leaves the report on standard output,
// with a warning naming it; the run itself goes on. One on a full device
// loses the report, and the run fails for it.
TEST_F(Faults, AReportFileThatCannotBeOpenedOrWritten) {
    fs::create_directory(dir / "sub");
    for (const char* report : {"sub", "nodir/report"}) {
        SCOPED_TRACE(report);
        fs::remove(dir / "pmsl.d");
        std::vector<std::string> args = job_args;
        args.push_back(report);
        auto r = run_kelmar(dir, args);
        Expected saved = kelmar(0, 2);
        saved.named = std::string("\"") + report + "\"";
        expect_end(r, dir, saved);
        EXPECT_TRUE(r.out.starts_with("0** kelmar(t.d,lnsp.d,phis.d,pmsl.d,input=card,output="))
            << r.out;
    }
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    fs::remove(dir / "pmsl.d");
    std::vector<std::string> args = job_args;
    args.push_back("/dev/full");
    auto r = run_kelmar(dir, args);
    ASSERT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_status, 134);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("/dev/full"), std::string::npos) << r.err;
    EXPECT_EQ(whole_entries(dir / "pmsl.d"), 2);
}

// A result file left by an earlier run holds, at the end of this run,
// exactly what this run wrote: nothing when it ended normally without
// saving a field, and none of the tail of an earlier, longer result. A run
// that failed before its first write leaves the file as it was: the name
// may be an input's, given in the wrong place.
TEST_F(Faults, TheResultHoldsExactlyWhatThisRunWrote) {
    ASSERT_EQ(run_kelmar(dir, job_args).exit_status, 0);
    const std::string both = bytes("pmsl.d");
    const std::string first = both.substr(0, record_ends(both).at(1));
    struct Case {
        const char* what;
        std::function<void(const support::TempDir&)> change;
        Expected end;
        std::string result;
    };
    const std::vector<Case> cases = {
        {"no temperature record at the chosen level",
         [this](const support::TempDir& d) {
             std::vector<Field> renamed = inputs.temperature;
             for (Field& f : renamed) f.name = "TEMX";
             job::write_dataset(d / "t.d", renamed);
         },
         kelmar(0, 0), ""},
        // The earlier three entries are still there.
        {"no card", [](const support::TempDir& d) { support::write_file(d / "card", ""); },
         kelmar(-6, 3), both + first},
        {"the second step's surface pressure missing",
         [this](const support::TempDir& d) { job::write_dataset(d / "lnsp.d", {inputs.lnsp[0]}); },
         kelmar(-4, 1), first},
        {"both steps saved", [](const support::TempDir&) {}, kelmar(0, 2), both},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        support::TempDir d;
        inputs.write(d);
        c.change(d);
        // An earlier result of three entries, longer than any of this run's.
        support::write_file(d / "pmsl.d", both + first);
        auto r = run_kelmar(d, job_args);
        expect_end(r, d, c.end);
        EXPECT_TRUE(support::read_file(d / "pmsl.d") == c.result)
            << fs::file_size(d / "pmsl.d") << " bytes, not " << c.result.size();
    }
}

// Standard output and a named file that are one file: the report would
// overwrite the result (or the result the report). Refused like one file
// named twice, before anything is written. With the report in a file of
// its own, standard output is free for the result.
TEST_F(Faults, AFileThatIsStandardOutputIsRefusedWhileTheReportGoesThere) {
    ASSERT_EQ(run_kelmar(dir, job_args).exit_status, 0);
    const std::string result = bytes("pmsl.d");
    const std::string temperature = bytes("t.d");
    auto to_out = [this] {
        const int fd = ::open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(fd, STDOUT_FILENO);
        ::close(fd);
    };
    for (const char* named : {"/dev/stdout", "/dev/fd/1", "out"}) {
        SCOPED_TRACE(named);
        for (std::size_t position : {0, 3}) {
            std::vector<std::string> args = job_args;
            args[position] = named;
            fs::remove(dir / "pmsl.d");
            auto r = run_kelmar(dir, args, to_out);
            expect_end(r, dir, stop(std::string("\"") + named + "\""));
            EXPECT_NE(r.err.find("standard output"), std::string::npos) << r.err;
            EXPECT_EQ(bytes("out"), "");
            EXPECT_EQ(bytes("t.d"), temperature);
        }
    }
    // A pipe as standard output: the same.
    fs::remove(dir / "pmsl.d");
    auto r = run_kelmar(dir, {"t.d", "lnsp.d", "phis.d", "/dev/stdout", "card"});
    expect_end(r, dir, stop("\"/dev/stdout\""));
    EXPECT_EQ(r.out, "");

    r = run_kelmar(dir, {"t.d", "lnsp.d", "phis.d", "/dev/stdout", "card", "list"}, to_out);
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(bytes("out"), result);
    EXPECT_TRUE(bytes("list").ends_with("0    2 FIELDS SAVED\n" + job::status_line("KELMAR", 0)));
}

// A file-size limit (ulimit -f) is a write that fails, as on a full disk:
// the run ends through the status line of the routine that met it, exit
// status 134, the file named; no death by signal.
TEST_F(Faults, AFileSizeLimitFailsTheWriteNamingTheFile) {
    auto r = run_kelmar(dir, job_args, [] {
        ::signal(SIGXFSZ, SIG_DFL);
        const rlimit room{100, 100};
        ::setrlimit(RLIMIT_FSIZE, &room);
    });
    ASSERT_FALSE(r.timed_out);
    ASSERT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_status, 134);
    EXPECT_TRUE(r.out.ends_with(job::status_line("RECPUT", -2))) << r.out;
    EXPECT_NE(r.err.find("pmsl.d"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;

    // The report file at its limit: the report is lost, and said to be.
    support::write_file(dir / "list", std::string(100, '.'));
    std::vector<std::string> args = job_args;
    args.push_back("list");
    r = run_kelmar(dir, args, [] {
        ::signal(SIGXFSZ, SIG_DFL);
        const rlimit room{100, 100};
        ::setrlimit(RLIMIT_FSIZE, &room);
    });
    ASSERT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_status, 134);
    EXPECT_NE(r.err.find("list"), std::string::npos) << r.err;
}

// Immutable and append-only files (chattr +i, +a) refuse a read-write open
// but can be read: as inputs they are connected for reading. An
// append-only file takes a report appended to it.
TEST_F(Faults, InputsThatRefuseAReadWriteOpenAreReadAllTheSame) {
    struct Flag {
        const char* what;
        int flag;
    };
    for (Flag f : {Flag{"immutable", FS_IMMUTABLE_FL}, Flag{"append-only", FS_APPEND_FL}}) {
        for (const char* file : {"t.d", "card"}) {
            SCOPED_TRACE(std::string(f.what) + " " + file);
            support::TempDir d;
            inputs.write(d);
            FileFlag held(d / file, f.flag);
            if (!held.set)
                GTEST_SKIP() << "the file system or the privileges do not allow " << f.what
                             << " files";
            auto r = run_kelmar(d, job_args);
            expect_end(r, d, kelmar(0, 2));
        }
    }
    // An append-only report file takes the report.
    support::write_file(dir / "list", "earlier\n");
    FileFlag held(dir / "list", FS_APPEND_FL);
    if (!held.set)
        GTEST_SKIP() << "the file system or the privileges do not allow append-only files";
    std::vector<std::string> args = job_args;
    args.push_back("list");
    auto r = run_kelmar(dir, args);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_TRUE(bytes("list").starts_with("earlier\n ** kelmar(")) << bytes("list");
    EXPECT_TRUE(bytes("list").ends_with("0    2 FIELDS SAVED\n" + job::status_line("KELMAR", 0)))
        << bytes("list");
}

// A card file that is no text file: no line end within the bound of a
// line (4 MiB), or one that never ends. The run stops at the bound, naming
// the file, instead of reading on.
TEST_F(Faults, ACardWithoutALineEndWithinTheBoundStopsTheRun) {
    for (const char* card : {"/dev/zero", "card"}) {
        SCOPED_TRACE(card);
        support::write_file(dir / "card", job::card("0.0065", "0").substr(0, 25));
        fs::resize_file(dir / "card", 5u << 20);
        auto r = run_kelmar(dir, {"t.d", "lnsp.d", "phis.d", "pmsl.d", card});
        expect_end(r, dir, stop(card));
        EXPECT_NE(r.err.find("LINE END"), std::string::npos) << r.err;
    }
}

// A card file written with Windows line ends: the carriage return is not
// part of the card.
TEST_F(Faults, ACarriageReturnEndingTheCardIsIgnored) {
    support::write_file(dir / "card", "PMSL         0.0065\r\n");
    auto r = run_kelmar(dir, job_args);
    expect_end(r, dir, kelmar(0, 2));
    EXPECT_NE(r.out.find(" GAM= 0.650E-02 TEMP. LEVEL USED IS ILEV - 0 + 1/2\n"), std::string::npos)
        << r.out;
}

}  // namespace
