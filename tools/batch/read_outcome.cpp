// What a run directory says about its run: the exit status from `status`,
// the status line's program and code and the count of fields saved from
// the report, the seconds, and the first line on standard error.
#include <sys/wait.h>

#include <charconv>
#include <fstream>

#include "tools/batch/batch.h"

namespace batch {
namespace {

// Parses the text files in a run directory into an Outcome and reduces that to one word.
// read_outcome takes the status file first and goes no further unless its first line is a whole
// number, so a run without one stays unfinished with nothing else filled in. The report and then
// standard error pass through the same two line parsers, where a later match overwrites an earlier
// one. stopped uses those parsers too, but run_locally calls it before any status is written, to
// decide whether to write one.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

template <typename T>
std::optional<T> number(std::string_view s) {
    s = trimmed(s);
    T v{};
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars succeeds on a leading number and stops there, so the end is checked as well:
    // "12x" yields 12 but is refused.
    if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
    return v;
}

std::optional<std::string> first_line(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    if (!in || !std::getline(in, line)) return std::nullopt;
    return line;
}

// The status line: "0--------  END  NAME    ---...---   CODE", asterisks
// in place of the hyphens for a failure.
bool take_status_line(std::string_view line, Outcome& o) {
    constexpr std::string_view ok_head = "0--------  END  ", fail_head = "0********  END  ";
    if (!line.starts_with(ok_head) && !line.starts_with(fail_head)) return false;
    // On a failure line the filler is '*', so skipping it and blanks leaves the minus sign of a
    // code such as -11 in place.
    const char filler = line[1];
    // Both heads are 16 characters long, so the one size cuts either.
    std::string_view rest = line.substr(ok_head.size());
    const std::string_view name = rest.substr(0, std::min<std::size_t>(8, rest.size()));
    rest.remove_prefix(name.size());
    while (!rest.empty() && (rest.front() == filler || rest.front() == ' ')) rest.remove_prefix(1);
    const auto code = number<std::int64_t>(rest);
    // Nothing in the outcome has changed yet, so a line without a readable code keeps the values
    // of an earlier one.
    if (!code) return false;
    o.status_name = std::string(trimmed(name));
    o.code = code;
    return true;
}

// "0    3 FIELDS SAVED": the count after the carriage-control character.
void take_fields_line(std::string_view line, Outcome& o) {
    constexpr std::string_view tail = " FIELDS SAVED";
    line = trimmed(line);
    if (line.size() < 2 || !line.ends_with(tail)) return;
    // "0    3 FIELDS SAVED" has 19 characters and the tail 13, so the 5 after the first are
    // parsed, giving 3. Trimming removed any leading blank, so a line ending in the tail has at
    // least one character before it and the length cannot wrap.
    if (const auto n = number<std::int64_t>(line.substr(1, line.size() - 1 - tail.size())))
        o.fields = n;
}

void read_report(const fs::path& file, Outcome& o) {
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        take_fields_line(line, o);
        take_status_line(line, o);
    }
}

}  // namespace

bool stopped(const fs::path& dir, int wait_status) {
    if (stopped_by_signal(wait_status)) return true;
    if (!WIFEXITED(wait_status) || WEXITSTATUS(wait_status) != 134) return false;
    Outcome o;
    read_report(dir / report_file, o);
    read_report(dir / stderr_file, o);  // kelmar-model --report puts kelmar's report there
    return o.status_name == "KELMAR" && o.code == -11;
}

Outcome read_outcome(const fs::path& dir) {
    Outcome o;
    std::ifstream status(dir / status_file);
    std::string first;
    if (!status || !std::getline(status, first)) return o;
    const auto exit_status = number<int>(first);
    if (!exit_status) return o;
    o.finished = true;
    o.exit_status = *exit_status;
    // record_finish puts the identity text after the exit status, so all remaining lines belong to
    // it.
    for (std::string line; std::getline(status, line);) o.identity += line + "\n";
    if (const auto s = first_line(dir / seconds_file)) o.seconds = number<double>(*s).value_or(0.0);
    read_report(dir / report_file, o);
    std::ifstream err(dir / stderr_file);
    std::string first_line_of_all;
    for (std::string line; std::getline(err, line);) {
        if (first_line_of_all.empty()) first_line_of_all = line;
        const bool warning = warning_line(line);
        if (warning && o.first_warning.empty()) o.first_warning = line;
        if (!warning && o.first_error_line.empty() && !line.empty()) o.first_error_line = line;
        if (warning) ++o.warnings;
        take_fields_line(line, o);
        take_status_line(line, o);
    }
    // Reached with no error line when standard error held only warnings or blank lines; the first
    // non-empty line, if any, then stands in.
    if (o.first_error_line.empty()) o.first_error_line = first_line_of_all;
    return o;
}

bool passed(const Outcome& o, bool strict) { return outcome_word(o, strict) == "ok"; }

std::string_view outcome_word(const Outcome& o, bool strict) {
    // The order decides which word wins: exit status 0, 0 fields and 2 warnings give "no-field"
    // even when strict. An absent field count is not a failure here; complete deals with that
    // itself.
    if (o.exit_status != 0) return "failed";
    if (o.fields && *o.fields == 0) return "no-field";
    if (strict && o.warnings > 0) return "warnings";
    return "ok";
}

}  // namespace batch
