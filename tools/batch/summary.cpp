// The summary file and the printed table of a batch.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "tools/batch/batch.h"

namespace batch {
namespace {

std::string seconds_text(double s) {
    // snprintf stops at 31 characters and the closing zero, so a huge value is shortened rather
    // than written past the buffer.
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", s);
    return text;
}

// Text already as wide as the column comes back uncut, so a long value pushes the rest of its line
// to the right instead of losing characters.
std::string padded(std::string s, std::size_t width) {
    if (s.size() < width) s.append(width - s.size(), ' ');
    return s;
}

std::string right(std::string s, std::size_t width) {
    if (s.size() < width) s.insert(0, width - s.size(), ' ');
    return s;
}

// What the table says a run's end means: for a run that saved no field or
// warned under --strict, that; else the code's meaning, or for a run that
// ended without a status line the first line it wrote on standard error.
std::string meaning(const Outcome& o, bool strict) {
    const std::string_view word = outcome_word(o, strict);
    if (word == "no-field")
        return "no field saved" + (o.first_error_line.empty() ? "" : ": " + o.first_error_line);
    if (word == "warnings")
        return std::to_string(o.warnings) + " warning" + (o.warnings == 1 ? "" : "s") +
               " (--strict): " + o.first_warning;
    // A code without a known meaning falls through to the first error line, and to an empty text
    // when there is none; the report.txt message is left for a run with no code at all.
    if (o.code) {
        const std::string_view text = code_meaning(o.status_name, *o.code);
        if (!text.empty()) return std::string(text);
    }
    if (!o.first_error_line.empty()) return o.first_error_line;
    return o.code ? "" : "no status line in report.txt";
}

// The widths here and in the heading of print_table must change together: 7, the name width, 5,
// two blanks, 12, 6, 9, 10, two blanks.
std::string table_line(const Run& run, const Outcome& o, std::size_t width, bool strict) {
    std::string code = o.code ? o.status_name + " " + std::to_string(*o.code) : "-";
    std::string line = padded(passed(o, strict) ? "ok" : "FAILED", 7) + padded(run.name, width) +
                       right(std::to_string(o.exit_status), 5) + "  " + padded(code, 12) +
                       right(o.fields ? std::to_string(*o.fields) : "-", 6) +
                       right(std::to_string(o.warnings), 9) + right(seconds_text(o.seconds), 10) +
                       "  " + meaning(o, strict);
    if (o.kept) line += " (kept from before)";
    if (o.changed) line += " (changed: run again)";
    return line;
}

// Kept wins when both flags are set, whereas table_line would append both notes.
std::string_view resume_word(const Outcome& o) {
    return o.kept ? "kept" : o.changed ? "changed" : "";
}

}  // namespace

// Row i pairs runs[i] with outcomes[i], so outcomes must be at least as long and in the same
// order. A missing code or field count leaves its column empty but keeps its tabs, so a row still
// has the eight columns of the header.
bool write_summary(const fs::path& workdir, const std::vector<Run>& runs,
                   const std::vector<Outcome>& outcomes, bool strict, std::string& error) {
    std::string text =
        "name\texit_status\tcode\tfields_saved\tseconds\twarnings\toutcome\tresume\n";
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const Outcome& o = outcomes[i];
        if (!o.finished) continue;
        text += runs[i].name + '\t' + std::to_string(o.exit_status) + '\t' +
                (o.code ? std::to_string(*o.code) : "") + '\t' +
                (o.fields ? std::to_string(*o.fields) : "") + '\t' + seconds_text(o.seconds) +
                '\t' + std::to_string(o.warnings) + '\t' + std::string(outcome_word(o, strict)) +
                '\t' + std::string(resume_word(o)) + '\n';
    }
    return write_whole(workdir / summary_file, text, error);
}

bool print_table(const std::vector<Run>& runs, const std::vector<Outcome>& outcomes, bool strict) {
    // Four is the least name width before the two blanks added below: a longest name of 9
    // characters gives 11, no runs at all give 6.
    std::size_t width = 4;
    for (const Run& r : runs) width = std::max(width, r.name.size());
    width += 2;
    int passed_runs = 0, failed_runs = 0;
    std::cout << padded("", 7) << padded("run", width) << right("exit", 5) << "  "
              << padded("code", 12) << right("fields", 6) << right("warnings", 9)
              << right("seconds", 10) << "  meaning\n";
    // The first pass prints the finished runs that failed, the second those that passed, both in
    // the order of runs. A finished run is skipped in exactly one pass, so it is counted once.
    for (const bool failures : {true, false}) {
        for (std::size_t i = 0; i < runs.size(); ++i) {
            const Outcome& o = outcomes[i];
            if (!o.finished || passed(o, strict) == failures) continue;
            std::cout << table_line(runs[i], o, width, strict) << '\n';
            ++(failures ? failed_runs : passed_runs);
        }
    }
    std::vector<std::string> unfinished;
    for (std::size_t i = 0; i < runs.size(); ++i)
        if (!outcomes[i].finished) unfinished.push_back(runs[i].name);
    if (!unfinished.empty()) {
        std::cout << unfinished.size() << " not finished:";
        for (const std::string& name : unfinished) std::cout << ' ' << name;
        std::cout << '\n';
        for (std::size_t i = 0; i < runs.size(); ++i)
            if (!outcomes[i].finished && !outcomes[i].unrecorded.empty())
                std::cout << "  " << runs[i].name << ": " << outcomes[i].unrecorded << '\n';
    }
    std::cout << passed_runs << " passed, " << failed_runs << " failed";
    if (!unfinished.empty()) std::cout << ", " << unfinished.size() << " not finished";
    std::cout << std::endl;
    // An empty batch counts as a success; one unfinished run is enough for false, even with 0
    // failed.
    return failed_runs == 0 && unfinished.empty();
}

}  // namespace batch
